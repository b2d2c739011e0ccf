#include "LoadedBundle.h"
#include "helpers/StateLayers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using stateLayers::Bytes;

// Streams built to make a careless reader read outside the data or allocate
// without bound. Each runs in a child process, so that a crash shows up as a
// failed expectation instead of ending the test run. The child restores the
// stream into an instance at mix 42 with the bypass on and exits 0 when the
// instance came through alive, with "mix", the bypass and its saved state as
// they were.
//
// JUCE 8.0.6's VST3 client as Debian ships it checks none of this: it trusts
// the private-data length in the stream's tail, and the SDK's bank reader it
// uses sizes its buffers from the stream's size fields before reading. The
// fetched JUCE carries our guards against both (patches/juce/); built against
// a tree without them, the rows say what that client does instead.
namespace
{
    constexpr ParamID bypassId = 0x62797073;  // 'byps'
    constexpr ParamID mixId = 108124;         // hash of "mix"

    using SizeQuery = vst3host::ByteStream::SizeQuery;

    enum class Limit { none, addressSpace };

    enum ChildExit { cameThrough = 0, changed = 1, noInstance = 2 };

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
        std::string whyNot;
        auto instance = loadedBundle::newProcessingInstance (48000.0, 64, &whyNot);
        if (instance == nullptr)
            std::_Exit (noInstance);

        auto block = instance->makeBlock (64);
        instance->process (block, std::nullopt, { { mixId, 0.42 }, { bypassId, 1.0 } });
        const auto savedBefore = instance->saveState();

        // The controller takes the automated values up from the component, as
        // after a host's own restore, so that its view can be compared below.
        instance->controller().setComponentState (owned (new vst3host::ByteStream (savedBefore)));
        const auto mixBefore = instance->parameterValue (mixId);
        const auto bypassBefore = instance->parameterValue (bypassId);

        if (limit == Limit::addressSpace)
            limitAddressSpace();

        instance->restoreState (stream, sizeQuery);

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
        auto bytes = stateLayers::middleLayer (stateLayers::mixBlock ("37.5"), stateLayers::privateData (false));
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

    Bytes bankClaimingChunkSize (std::uint32_t chunkSize)
    {
        auto bytes = stateLayers::savedStream ("37.5", false);
        const size_t chunkSizeOffset = 16 + 8 + 6 * 4 + 124;
        for (size_t i = 0; i < 4; ++i)
            bytes[chunkSizeOffset + i] = static_cast<std::uint8_t> (chunkSize >> (24 - 8 * i));
        return bytes;
    }

    //==============================================================================
    // The VST 2 form's other kind of bank, 'FxBk': a list of programs in place
    // of the one chunk. The client reads it but has no use for its programs.
    Bytes programBank (std::uint32_t numPrograms, std::uint32_t currentProgram, const Bytes& programs)
    {
        using namespace stateLayers;

        Bytes bytes;
        append (bytes, "CcnK");
        appendBigEndian (bytes, static_cast<std::uint32_t> (6 * 4 + 124 + programs.size()));
        append (bytes, "FxBk");
        appendBigEndian (bytes, 2);   // bank format version
        appendBigEndian (bytes, pluginId);
        appendBigEndian (bytes, pluginVersion);
        appendBigEndian (bytes, numPrograms);
        appendBigEndian (bytes, currentProgram);
        bytes.insert (bytes.end(), 124, 0);
        append (bytes, programs);
        return bytes;
    }

    // One program of such a bank: 'FxCk' followed by its parameter values, or
    // 'FPCh' followed by a chunk size and the chunk.
    Bytes program (const std::string& kind, std::uint32_t numValues, const Bytes& body)
    {
        using namespace stateLayers;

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
        stateLayers::appendBigEndian (bytes, value);
        return bytes;
    }

    Bytes programWithChunkClaiming (std::uint32_t chunkSize)
    {
        auto body = bigEndian (chunkSize);
        stateLayers::append (body, "a chunk far shorter than claimed");
        return program ("FPCh", 0, body);
    }
}

TEST (HostileStateDeathTest, StreamsThatLieAboutTheirLengths)
{
    ::testing::GTEST_FLAG (death_test_style) = "threadsafe";

    struct Case
    {
        const char* name;
        Bytes stream;
        Limit limit;
        const char* faultOfJuce806;  // what 8.0.6 without our guards does; nullptr where it copes
        SizeQuery sizeQuery = SizeQuery::offered;
    };

    const auto oneValue = bigEndian (0x3f000000);  // 0.5f

    const Case cases[] = {
        // The client's private-data tail
        { "private data far longer than the stream", tailClaiming (0x10000000), Limit::none,
          "the client subtracts the private-data length it reads from the tail without checking it against the data, and reads far before the start of the buffer" },
        { "the same inside a bank", stateLayers::bank (tailClaiming (0x10000000), false), Limit::none,
          "as above, on the bank's chunk" },
        { "private data a little longer than the stream", tailClaiming (0x7fff), Limit::none,
          "the unsigned size wraps round; the client reads 32 KiB from before the buffer as the private data" },
        { "private data one byte longer than fits", tailClaiming (mostPrivateDataThatFits() + 1), Limit::none,
          "the client takes the start of the processor's block as private data and sets the bypass from it; the block's size wraps round" },
        { "private data of 2^64 - 1 bytes", tailClaiming (~std::uint64_t (0)), Limit::none,
          "the length wraps round to a small step back; the client reads the private data as a block of unbounded size" },

        // The bank reader's size fields
        { "bank chunk claiming 4 GiB", bankClaimingChunkSize (0xfffffff0u), Limit::addressSpace,
          "the SDK's bank reader that the client uses resizes its buffer to the claimed chunk size before reading, inside a noexcept function, so a failed allocation terminates the host" },
        { "bank chunk claiming 2^31 - 1 bytes", bankClaimingChunkSize (0x7fffffffu), Limit::addressSpace,
          "as above" },
        { "bank chunk claiming 2^32 - 1 bytes", bankClaimingChunkSize (0xffffffffu), Limit::addressSpace,
          "as above" },
        { "the same through a stream that cannot seek from its end", bankClaimingChunkSize (0xffffffffu), Limit::addressSpace,
          "as above", SizeQuery::none },
        { "bank of programs claiming 2^31 - 1 programs", programBank (0x7fffffffu, 0, program ("FxCk", 1, oneValue)), Limit::addressSpace,
          "the bank reader makes room for every program the bank claims before reading the first" },
        { "program claiming 2^31 - 1 parameter values", programBank (1, 0, program ("FxCk", 0x7fffffffu, oneValue)), Limit::addressSpace,
          "the bank reader makes room for every value the program claims before reading the first" },
        { "program chunk claiming 2^32 - 1 bytes", programBank (1, 0, programWithChunkClaiming (0xffffffffu)), Limit::addressSpace,
          "the bank reader resizes the program's chunk to the claimed size before reading" },
        { "bank whose current program is beyond its programs", programBank (1, 5, program ("FxCk", 1, oneValue)), Limit::none,
          nullptr },  // the SDK's bank reader asserts on it, which ends a build with assertions
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (! builtWithStateGuards && builtWithJuce806 && c.faultOfJuce806 != nullptr)
            EXPECT_EXIT (restoreAndReport (c.stream, c.limit, c.sizeQuery), failedOrChanged, "")
                << "known fault of JUCE 8.0.6's VST3 client without our guards: " << c.faultOfJuce806
                << ". If this expectation fails, the client now copes: make the row expect an unchanged state.";
        else
            EXPECT_EXIT (restoreAndReport (c.stream, c.limit, c.sizeQuery), cameThroughUnchanged, "");
    }
}
