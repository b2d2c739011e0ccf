#include "LoadedBundle.h"
#include "helpers/StateBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using stateBuilder::Bytes;

// Streams built to make a careless reader read outside the data or allocate
// without bound. Each runs in a child process, so that a crash shows up as a
// failed expectation instead of ending the test run. The child restores the
// stream into an instance at mix 42 with the bypass on and exits 0 when the
// instance came through alive, with "mix", the bypass and its saved state as
// they were.
//
// JUCE 8.0.6's VST3 client as Debian ships it checks none of this: it trusts
// the private-data length in the stream's tail, the SDK's bank reader it uses
// sizes its buffers from the stream's size fields before reading, and the value
// tree reader it reads the private data with takes its counts and nesting on
// trust. The fetched JUCE carries our guards against all three (patches/juce/);
// built against a tree without them, the rows say what that client does instead.
namespace
{
    using hostVisible::bypassId;
    using hostVisible::mixId;

    using SizeQuery = vst3host::ByteStream::SizeQuery;

    enum class Limit { none, addressSpace };

    // A child that spins longer than this on the processor is stopped by the
    // kernel: a reader looping on a count the data does not hold shows as a failure.
    constexpr rlim_t processorSecondsPerChild = 20;

    enum ChildExit { cameThrough = 0, changed = 1, noInstance = 2, threwIntoTheHost = 3 };

    // Keeps the process from taking more than another gigabyte of address space,
    // so that an allocation sized by the stream fails instead of taking the machine.
    void limitAddressSpace()
    {
        std::ifstream statm ("/proc/self/statm");
        unsigned long long pages = 0;
        statm >> pages;

        const auto current = pages * static_cast<unsigned long long> (::sysconf (_SC_PAGESIZE));
        const rlimit limit { current + (1ull << 30), current + (1ull << 30) };
        ::setrlimit (RLIMIT_AS, &limit);
    }

    [[noreturn]] void restoreAndReport (const Bytes& stream, Limit limit, SizeQuery sizeQuery)
    {
        const rlimit processorTime { processorSecondsPerChild, processorSecondsPerChild };
        ::setrlimit (RLIMIT_CPU, &processorTime);

        std::string whyNot;
        auto instance = loadedBundle::newProcessingInstance (48000.0, 64, &whyNot);
        if (instance == nullptr)
            std::_Exit (noInstance);

        auto block = instance->makeBlock (64);
        instance->process (block, std::nullopt, { { mixId, 0.42 }, { bypassId, 1.0 } });
        const auto savedBefore = instance->saveState();

        // A host keeps its controller in step with its automation; here the
        // controller reads the values from the component, to be compared below.
        instance->controller().setComponentState (owned (new vst3host::ByteStream (savedBefore)));
        const auto mixBefore = instance->parameterValue (mixId);
        const auto bypassBefore = instance->parameterValue (bypassId);

        if (limit == Limit::addressSpace)
            limitAddressSpace();

        try
        {
            instance->restoreState (stream, sizeQuery);
        }
        catch (...)
        {
            std::_Exit (threwIntoTheHost);  // no host expects an exception out of a VST3 call
        }

        const auto cameThroughAsBefore = instance->process (block, std::nullopt) == kResultTrue
                                      && instance->parameterValue (mixId) == mixBefore
                                      && instance->parameterValue (bypassId) == bypassBefore
                                      && instance->saveState() == savedBefore;
        std::_Exit (cameThroughAsBefore ? cameThrough : changed);
    }

    bool cameThroughUnchanged (int status)
    {
        return WIFEXITED (status) && WEXITSTATUS (status) == cameThrough;
    }

    bool failedOrChanged (int status)
    {
        return ! cameThroughUnchanged (status) && ! (WIFEXITED (status) && WEXITSTATUS (status) == noInstance);
    }

    //==============================================================================
    // A middle layer whose tail claims `claimedLength` bytes of private data.
    Bytes tailClaiming (std::uint64_t claimedLength)
    {
        auto bytes = stateBuilder::middleLayer (stateBuilder::mixBlock ("37.5"), stateBuilder::privateData (false));
        const auto lengthOffset = bytes.size() - 15 - 8;
        for (size_t i = 0; i < 8; ++i)
            bytes[lengthOffset + i] = static_cast<std::uint8_t> (claimedLength >> (8 * i));
        return bytes;
    }

    // The most private data that such a block can hold: everything in front of
    // the length and the marker, but the 8-byte gap before the private data.
    std::uint64_t mostPrivateDataThatFits()
    {
        return tailClaiming (0).size() - 15 - 8 - 8;
    }

    // A count as the framework streams it: the number of bytes, then the bytes,
    // least significant first.
    Bytes compressedCount (std::uint32_t count)
    {
        Bytes bytes { 4 };
        stateBuilder::appendLittleEndian (bytes, count, 4);
        return bytes;
    }

    // A middle layer that fits together, holding mix 42 and, in its private
    // data, the bypass on: what the instance in the child has. The private data
    // claims `numProperties` properties, of which the bypass and then `more`
    // follow; `children` is the rest, the child count and any children. Read
    // with care, it leaves the instance as it was.
    Bytes privateDataClaiming (std::uint32_t numProperties, const Bytes& more, const Bytes& children)
    {
        using namespace stateBuilder;

        Bytes privateBytes;
        append (privateBytes, std::string ("JUCEPrivateData", 16));
        append (privateBytes, compressedCount (numProperties));
        append (privateBytes, std::string ("Bypass", 7));
        append (privateBytes, Bytes { 0x01, 0x01, 0x02 });  // a one-byte value: true
        append (privateBytes, more);
        append (privateBytes, children);
        return middleLayer (mixBlock ("42.0"), privateBytes);
    }

    // Further properties, `count` of them, with names of their own and no value.
    Bytes manyProperties (int count)
    {
        Bytes bytes;
        for (int i = 0; i < count; ++i)
        {
            stateBuilder::append (bytes, std::string ("p") + std::to_string (i));
            stateBuilder::append (bytes, Bytes { 0x00, 0x00 });  // the name's zero, a value of no bytes
        }
        return bytes;
    }

    // A second property whose value is an array claiming `count` elements.
    Bytes arrayPropertyClaiming (std::uint32_t count)
    {
        Bytes bytes;
        stateBuilder::append (bytes, std::string ("Junk", 5));
        stateBuilder::append (bytes, Bytes { 0x01, 0x06, 0x07 });  // 6 bytes of value, an array
        stateBuilder::append (bytes, compressedCount (count));
        return bytes;
    }

    // A second property whose value is a binary block claiming `size` bytes.
    Bytes binaryPropertyClaiming (std::uint32_t size)
    {
        Bytes bytes;
        stateBuilder::append (bytes, std::string ("Junk", 5));
        stateBuilder::append (bytes, compressedCount (size + 1));   // the marker and the block
        bytes.push_back (0x08);                                     // binary
        stateBuilder::append (bytes, "abc");
        return bytes;
    }

    // A child count claiming `count` children, and one child: type "x", no
    // properties, no children.
    Bytes childrenClaiming (std::uint32_t count)
    {
        auto bytes = compressedCount (count);
        stateBuilder::append (bytes, Bytes { 'x', 0x00, 0x00, 0x00 });
        return bytes;
    }

    // Nesting that a recursive reader follows level by level on the stack:
    // deep enough to run out the 8 MiB stack of a main thread.
    constexpr int deepNesting = 300000;

    // The processor's block with its root holding elements nested `depth` deep.
    Bytes processorBlockNested (int depth)
    {
        std::string elements;
        for (int i = 0; i < depth; ++i)
            elements += "<a>";
        return stateBuilder::processorBlock ("<LumoDraveState>" + elements);
    }

    // A child count of one, and children nested `depth` deep: each of type "x",
    // no properties and one child.
    Bytes childrenNested (int depth)
    {
        Bytes bytes { 0x01, 0x01 };
        for (int i = 0; i < depth; ++i)
            stateBuilder::append (bytes, Bytes { 'x', 0x00, 0x00, 0x01, 0x01 });
        return bytes;
    }

    // A second property whose value is an array holding an array, `depth` deep.
    Bytes arrayPropertyNested (int depth)
    {
        Bytes bytes;
        stateBuilder::append (bytes, std::string ("Junk", 5));
        for (int i = 0; i < depth; ++i)
            stateBuilder::append (bytes, Bytes { 0x01, 0x03, 0x07, 0x01, 0x01 });  // 3 bytes of value: an array of one
        return bytes;
    }

    Bytes bankClaimingChunkSize (std::uint32_t chunkSize)
    {
        auto bytes = stateBuilder::savedStream ("37.5", false);
        for (size_t i = 0; i < 4; ++i)
            bytes[hostVisible::bank::chunkSizeOffset + i] = static_cast<std::uint8_t> (chunkSize >> (24 - 8 * i));
        return bytes;
    }

    //==============================================================================
    // The VST 2 form's other kind of bank, 'FxBk': a list of programs in place
    // of the one chunk. The client reads it but has no use for its programs.
    Bytes programBank (std::uint32_t numPrograms, std::uint32_t currentProgram, const Bytes& programs)
    {
        using namespace stateBuilder;

        Bytes bytes;
        append (bytes, "CcnK");
        appendBigEndian (bytes, static_cast<std::uint32_t> (hostVisible::bank::sizeCountedBeforeChunk + programs.size()));
        append (bytes, "FxBk");
        appendBigEndian (bytes, 2);   // bank format version
        appendBigEndian (bytes, pluginId);
        appendBigEndian (bytes, pluginVersion);
        appendBigEndian (bytes, numPrograms);
        appendBigEndian (bytes, currentProgram);
        bytes.insert (bytes.end(), hostVisible::bank::reservedSize, 0);
        append (bytes, programs);
        return bytes;
    }

    // One program of such a bank: 'FxCk' followed by its parameter values, or
    // 'FPCh' followed by a chunk size and the chunk.
    Bytes program (const std::string& kind, std::uint32_t numValues, const Bytes& body)
    {
        using namespace stateBuilder;

        auto name = std::string ("Init");
        name.resize (28);

        Bytes bytes;
        append (bytes, "CcnK");
        appendBigEndian (bytes, static_cast<std::uint32_t> (5 * 4 + name.size() + body.size()));
        append (bytes, kind);
        appendBigEndian (bytes, 1);   // program format version
        appendBigEndian (bytes, pluginId);
        appendBigEndian (bytes, pluginVersion);
        appendBigEndian (bytes, numValues);
        append (bytes, name);
        append (bytes, body);
        return bytes;
    }

    Bytes bigEndian (std::uint32_t value)
    {
        Bytes bytes;
        stateBuilder::appendBigEndian (bytes, value);
        return bytes;
    }

    Bytes oneValue()
    {
        return bigEndian (0x3f000000);  // 0.5f
    }

    Bytes programWithChunkClaiming (std::uint32_t chunkSize)
    {
        auto body = bigEndian (chunkSize);
        stateBuilder::append (body, "a chunk far shorter than claimed");
        return program ("FPCh", 0, body);
    }
}

TEST (HostileStateDeathTest, StreamsThatLieAboutTheirLengths)
{
    ::testing::GTEST_FLAG (death_test_style) = "threadsafe";

    struct Case
    {
        const char* name;
        Bytes (*stream)();           // made in the child, which needs only its own
        Limit limit;
        const char* faultOfJuce806;  // what 8.0.6 without our guards does; nullptr where it copes
        SizeQuery sizeQuery = SizeQuery::offered;
    };

    const Case cases[] = {
        // The client's private-data tail
        { "private data far longer than the stream", [] { return tailClaiming (0x10000000); }, Limit::none,
          "the client subtracts the private-data length it reads from the tail without checking it against the data, and reads far before the start of the buffer" },
        { "the same inside a bank", [] { return stateBuilder::bank (tailClaiming (0x10000000), false); }, Limit::none,
          "as above, on the bank's chunk" },
        { "private data a little longer than the stream", [] { return tailClaiming (0x7fff); }, Limit::none,
          "the unsigned size wraps round; the client reads 32 KiB from before the buffer as the private data" },
        { "private data one byte longer than fits", [] { return tailClaiming (mostPrivateDataThatFits() + 1); }, Limit::none,
          "the client takes the start of the processor's block as private data and sets the bypass from it; the block's size wraps round" },
        { "private data of 2^64 - 1 bytes", [] { return tailClaiming (~std::uint64_t (0)); }, Limit::none,
          "the length wraps round to a small step back; the client reads the private data as a block of unbounded size" },

        // Counts inside the private data, which the client reads as a value tree
        { "private data claiming 2^31 - 1 properties", [] { return privateDataClaiming (0x7fffffffu, {}, {}); }, Limit::none,
          "the value tree reader goes on reading empty names after the data has ended, for as many properties as claimed" },
        { "private data of 10 MB: a million properties", [] { return privateDataClaiming (1000001, manyProperties (1000000), Bytes { 0x00 }); }, Limit::none,
          "the value tree reader looks up every property among those before it; the host's thread is kept busy for well over 20 seconds" },
        { "private data with an array claiming 2^31 - 1 values", [] { return privateDataClaiming (2, arrayPropertyClaiming (0x7fffffffu), Bytes { 0x00 }); }, Limit::addressSpace,
          "the var reader appends empty values after the data has ended, for as many as claimed, until memory runs out" },
        { "private data with a binary value claiming 2 GiB", [] { return privateDataClaiming (2, binaryPropertyClaiming (0x7ffffffeu), Bytes { 0x00 }); }, Limit::addressSpace,
          "the var reader allocates the claimed size before reading, and the failed allocation throws out of setState" },
        { "private data claiming 0x50000000 children before one", [] { return privateDataClaiming (1, {}, childrenClaiming (0x50000000u)); }, Limit::addressSpace,
          "the value tree reader reserves room for every child claimed; the failed reservation leaves no buffer, and the first child is written to it" },

        // Nesting, which the readers follow on the stack
        { "processor's block nested 300000 elements deep", [] { return processorBlockNested (deepNesting); }, Limit::none,
          nullptr },  // the processor refuses a text with that many tags before the XML parser, which recurses, sees it
        { "private data nested 300000 children deep", [] { return privateDataClaiming (1, {}, childrenNested (deepNesting)); }, Limit::none,
          "the value tree reader reads children recursively and runs the stack out" },
        { "private data with arrays nested 300000 deep", [] { return privateDataClaiming (2, arrayPropertyNested (deepNesting), Bytes { 0x00 }); }, Limit::none,
          "the var reader reads arrays recursively and runs the stack out" },

        // The bank reader's size fields
        { "bank chunk claiming 4 GiB", [] { return bankClaimingChunkSize (0xfffffff0u); }, Limit::addressSpace,
          "the SDK's bank reader that the client uses resizes its buffer to the claimed chunk size before reading, inside a noexcept function, so a failed allocation terminates the host" },
        { "bank chunk claiming 2^31 - 1 bytes", [] { return bankClaimingChunkSize (0x7fffffffu); }, Limit::addressSpace,
          "as above" },
        { "bank chunk claiming 2^32 - 1 bytes", [] { return bankClaimingChunkSize (0xffffffffu); }, Limit::addressSpace,
          "as above" },
        { "the same through a stream that cannot seek from its end", [] { return bankClaimingChunkSize (0xffffffffu); }, Limit::addressSpace,
          "as above", SizeQuery::none },
        { "bank of programs claiming 2^31 - 1 programs", [] { return programBank (0x7fffffffu, 0, program ("FxCk", 1, oneValue())); }, Limit::addressSpace,
          "the bank reader makes room for every program the bank claims before reading the first" },
        { "program claiming 2^31 - 1 parameter values", [] { return programBank (1, 0, program ("FxCk", 0x7fffffffu, oneValue())); }, Limit::addressSpace,
          "the bank reader makes room for every value the program claims before reading the first" },
        { "program chunk claiming 2^32 - 1 bytes", [] { return programBank (1, 0, programWithChunkClaiming (0xffffffffu)); }, Limit::addressSpace,
          "the bank reader resizes the program's chunk to the claimed size before reading" },
        { "bank whose current program is beyond its programs", [] { return programBank (1, 5, program ("FxCk", 1, oneValue())); }, Limit::none,
          nullptr },  // the SDK's bank reader asserts on it, which ends a build with assertions
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (! builtWithStateGuards && builtWithJuce806 && c.faultOfJuce806 != nullptr)
            EXPECT_EXIT (restoreAndReport (c.stream(), c.limit, c.sizeQuery), failedOrChanged, "")
                << "known fault of JUCE 8.0.6's VST3 client without our guards: " << c.faultOfJuce806
                << ". If this expectation fails, the client now copes: make the row expect an unchanged state.";
        else
            EXPECT_EXIT (restoreAndReport (c.stream(), c.limit, c.sizeQuery), cameThroughUnchanged, "");
    }
}
