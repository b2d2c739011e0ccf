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
// stream into an instance at mix 42 with the bypass on and exits 0 when it
// came through with its state unchanged.
//
// JUCE 8.0.6's VST3 client does neither: it trusts the private-data length in
// the stream's tail, and the SDK's bank reader it uses sizes its buffer from
// the chunk-length field before reading. Neither is code of ours; the rows
// say so where they meet it.
namespace
{
    constexpr ParamID bypassId = 0x62797073;  // 'byps'
    constexpr ParamID mixId = 108124;         // hash of "mix"

    enum class Limit { none, addressSpace };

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

    [[noreturn]] void restoreAndReport (const Bytes& stream, Limit limit)
    {
        std::string whyNot;
        auto instance = loadedBundle::newProcessingInstance (48000.0, 64, &whyNot);
        if (instance == nullptr)
            std::_Exit (2);

        auto block = instance->makeBlock (64);
        instance->process (block, std::nullopt, { { mixId, 0.42 }, { bypassId, 1.0 } });
        const auto before = instance->saveState();

        if (limit == Limit::addressSpace)
            limitAddressSpace();

        instance->restoreState (stream);
        std::_Exit (instance->saveState() == before ? 0 : 1);
    }

    bool cameThroughUnchanged (int status)
    {
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    bool failedOrChanged (int status)
    {
        return ! cameThroughUnchanged (status) && ! (WIFEXITED (status) && WEXITSTATUS (status) == 2);
    }

    // A middle layer whose tail claims `claimedLength` bytes of private data.
    Bytes tailClaiming (std::uint64_t claimedLength)
    {
        auto bytes = stateLayers::middleLayer (stateLayers::mixBlock ("37.5"), stateLayers::privateData (false));
        const auto lengthOffset = bytes.size() - 15 - 8;
        for (size_t i = 0; i < 8; ++i)
            bytes[lengthOffset + i] = static_cast<std::uint8_t> (claimedLength >> (8 * i));
        return bytes;
    }

    Bytes bankClaimingChunkSize (std::uint32_t chunkSize)
    {
        auto bytes = stateLayers::savedStream ("37.5", false);
        const size_t chunkSizeOffset = 16 + 8 + 6 * 4 + 124;
        for (size_t i = 0; i < 4; ++i)
            bytes[chunkSizeOffset + i] = static_cast<std::uint8_t> (chunkSize >> (24 - 8 * i));
        return bytes;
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
        const char* faultOfJuce806;
    };

    const Case cases[] = {
        { "private data far longer than the stream", tailClaiming (0x10000000), Limit::none,
          "the client subtracts the private-data length it reads from the tail without checking it against the data, and reads far before the start of the buffer" },
        { "the same inside a bank", stateLayers::bank (tailClaiming (0x10000000), false), Limit::none,
          "as above, on the bank's chunk" },
        { "private data a little longer than the stream", tailClaiming (0x7fff), Limit::none,
          "the unsigned size wraps round; the client reads 32 KiB from before the buffer as the private data" },
        { "bank chunk claiming 4 GiB", bankClaimingChunkSize (0xfffffff0u), Limit::addressSpace,
          "the SDK's bank reader that the client uses resizes its buffer to the claimed chunk size before reading, inside a noexcept function, so a failed allocation terminates the host" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (builtWithJuce806)
            EXPECT_EXIT (restoreAndReport (c.stream, c.limit), failedOrChanged, "")
                << "known fault of JUCE 8.0.6's VST3 client: " << c.faultOfJuce806
                << ". If this expectation fails, the client now copes: make the row expect an unchanged state.";
        else
            EXPECT_EXIT (restoreAndReport (c.stream, c.limit), cameThroughUnchanged, "");
    }
}
