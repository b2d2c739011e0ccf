// The audio thread as a VST3 host drives it: the built bundle's process()
// through our own host layer, with the host's automation of "mix" arriving in
// the calls, over many blocks. The framework's client takes two kinds of lock
// there by its design, uncontended: the processor's callback lock around the
// block, and a changed parameter's listener lock while it tells its listeners.
// Any other lock, any allocation, any system call but the one wake-up of the
// parameter tree state's resting timer would be ours or our framework
// patches', and fails.

#include "FunctionNames.h"
#include "RealtimeWatch.h"
#include "LoadedBundle.h"
#include "../helpers/HostVisibleFacts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <sys/syscall.h>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
    using namespace std::chrono_literals;

    bool inThisProgram (const void* address)
    {
        Dl_info where {}, program {};
        return dladdr (address, &where) != 0 && dladdr (reinterpret_cast<const void*> (&inThisProgram), &program) != 0
            && where.dli_fbase == program.dli_fbase;
    }

    bool isLockItself (const std::string& function)
    {
        for (const auto* prefix : { "juce::CriticalSection::", "juce::GenericScopedLock", "juce::GenericScopedTryLock",
                                    "std::mutex::", "std::lock_guard", "std::unique_lock", "std::scoped_lock", "pthread_", "__gthread" })
            if (function.rfind (prefix, 0) == 0)
                return true;
        return false;
    }

    // The function that took a lock: the first in its chain that is neither this
    // program's watch nor a lock's own code.
    std::string lockTaker (const std::vector<const void*>& chain)
    {
        for (const auto* returnAddress : chain)
        {
            if (inThisProgram (returnAddress))
                continue;
            const auto function = functionCalling (returnAddress);
            if (! isLockItself (function))
                return function.empty() ? "(a function with no name)" : function;
        }
        return "(nowhere)";
    }

    // The framework's own locks, by the function that takes each: the
    // processor's callback lock for the block; a changed parameter's listener
    // lock, and the lock of its processor's listener list; the tree state's lock
    // of the parameter's listeners.
    bool isTheClientsOwnLock (const std::string& taker)
    {
        for (const auto* function : { "void juce::JuceVST3Component::processAudio<float>(Steinberg::Vst::ProcessData&)",
                                      "juce::AudioProcessorParameter::sendValueChangedMessageToListeners(float)",
                                      "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged(int, float)" })
            if (taker == function)
                return true;
        return false;
    }

    // The callback lock, and for each parameter changed in a block three more
    // at most (its listeners, its processor's listeners, the tree state's).
    constexpr int clientLocksAtMost (int parametersChanged) { return 1 + 3 * parametersChanged; }

    bool isAnEventDescriptor (long fd)
    {
        char target[64] = {};
        const auto link = "/proc/self/fd/" + std::to_string (fd);
        return ::readlink (link.c_str(), target, sizeof (target) - 1) > 0 && std::string (target) == "anon_inode:[eventfd]";
    }

    std::string describe (const std::vector<const void*>& chain)
    {
        std::string text;
        for (const auto* returnAddress : chain)
            if (! inThisProgram (returnAddress))
                text += "\n      in " + functionCalling (returnAddress);
        return text;
    }

    // The C library makes a loaded module's thread-local storage for a thread
    // the first time the thread touches it (the framework's client keeps a
    // flag there): once in a thread's life, on its first block.
    bool makesThreadLocalStorage (const std::vector<const void*>& chain)
    {
        for (const auto* returnAddress : chain)
            if (functionCalling (returnAddress) == "__tls_get_addr")
                return true;
        return false;
    }

    struct WatchedCalls
    {
        int calls = 0, clientLocks = 0, wakeUps = 0;
        std::vector<std::string> faults;

        void add (int block, bool firstOfItsThread, int parametersChanged, const realtime::Violations& seen)
        {
            ++calls;
            const auto fault = [&] (const std::string& what) { faults.push_back ("block " + std::to_string (block) + ": " + what); };

            for (const auto& chain : seen.allocationCallChains)
                if (! (firstOfItsThread && makesThreadLocalStorage (chain)))
                    fault ("an allocation" + describe (chain));
            if (seen.allocations > (int) seen.allocationCallChains.size())
                fault (std::to_string (seen.allocations) + " allocations, more than the watch keeps");

            int locksOfTheClient = 0;
            for (const auto& chain : seen.lockCallChains)
            {
                if (isTheClientsOwnLock (lockTaker (chain)))
                    ++locksOfTheClient;
                else
                    fault ("a lock" + describe (chain));
            }
            if (seen.locks > (int) seen.lockCallChains.size())
                fault (std::to_string (seen.locks) + " locks, more than the watch keeps");
            if (locksOfTheClient > clientLocksAtMost (parametersChanged))
                fault (std::to_string (locksOfTheClient) + " of the framework's own locks, more than its design takes");
            clientLocks += locksOfTheClient;

            for (size_t i = 0; i < seen.systemCallNumbers.size(); ++i)
            {
                if (seen.systemCallNumbers[i] == SYS_write && isAnEventDescriptor (seen.systemCallFirstArguments[i]))
                    ++wakeUps;
                else
                    fault ("system call #" + std::to_string (seen.systemCallNumbers[i]));
            }
            if (seen.systemCalls > (int) seen.systemCallNumbers.size())
                fault (std::to_string (seen.systemCalls) + " system calls, more than the watch keeps");
        }
    };

    using RunLoopOffer = vst3host::HostContext::RunLoopOffer;

    class RealtimeVst3 : public testing::TestWithParam<RunLoopOffer> {};
}

// Both ways a host lends its run loop: to every object (the host's thread then
// flushes the tree state when it runs its loop) or only to an editor's view
// (the plug-in's own message thread flushes it, beside the audio thread).
TEST_P (RealtimeVst3, ProcessWithTheHostsAutomationTakesNoLockOfOurs)
{
    ASSERT_TRUE (realtime::canWatchSystemCalls()) << "this kernel has no syscall user dispatch";

    const auto offer = GetParam();
    constexpr int blockSize = 256;
    std::string whyNot;
    auto instance = loadedBundle::newProcessingInstance (48000.0, blockSize, &whyNot, offer);
    ASSERT_NE (instance, nullptr) << whyNot;
    auto& host = loadedBundle::host (offer);

    // While the audio thread runs, the host's loop is left alone, as a busy
    // host's may be; between, it runs as the host's would. A loop lent only to
    // views carries nothing here: the plug-in's own thread needs only time.
    const auto letTheLoopRun = [&] { host.runFor (500ms); };

    realtime::Violations seen;
    std::unique_ptr<realtime::Watch> watch;
    instance->beforePluginProcess = [&]
    {
        watch.reset();
        watch = std::make_unique<realtime::Watch>();
    };
    instance->afterPluginProcess = [&] { seen = watch->stop(); };

    auto block = instance->makeBlock (blockSize);
    double beats = 0.0;
    WatchedCalls watched;

    // Blocks of automation on an audio thread of their own: Mix moves in every
    // block, in two points, and the bypass now and then. The tree state's timer,
    // woken by the first change, cannot rest again meanwhile, so no other change
    // may ring it. (ASSERT_ only leaves the thread's function.)
    const auto automate = [&] (int blocks, int firstBlock)
    {
        std::thread audio ([&]
        {
            for (int b = firstBlock; b < firstBlock + blocks; ++b)
            {
                const auto mix = 0.5 + 0.5 * std::sin (b * 0.05);
                std::vector<vst3host::PluginInstance::ParameterChange> changes {
                    { hostVisible::mixId, mix * 0.9, 0 }, { hostVisible::mixId, mix, blockSize / 2 } };
                if (b % 97 == 0)
                    changes.push_back ({ hostVisible::bypassId, (b / 97) % 2 == 0 ? 0.0 : 1.0, 0 });

                ASSERT_EQ (instance->process (block, vst3host::PluginInstance::Transport { 120.0, beats, true }, changes), Steinberg::kResultTrue);
                beats += blockSize * 120.0 / 60.0 / 48000.0;
                watched.add (b, b == firstBlock, b % 97 == 0 ? 2 : 1, seen);
            }
        });
        audio.join();
    };

    // The tree state's timer flushes what there is and comes to rest; the
    // automation wakes it; it flushes, rests again, and is woken once more.
    letTheLoopRun();
    const auto started = std::chrono::steady_clock::now();
    automate (1000, 0);
    auto automating = std::chrono::steady_clock::now() - started;
    letTheLoopRun();
    const auto restarted = std::chrono::steady_clock::now();
    automate (1000, 1000);
    automating += std::chrono::steady_clock::now() - restarted;

    std::string faults;
    for (const auto& f : watched.faults)
        faults += "\n  " + f;
    EXPECT_TRUE (watched.faults.empty()) << watched.faults.size() << " faults on the audio thread:" << faults;

    // One wake-up for each rest the automation ended. With the host's loop
    // left alone, the timer cannot rest while the audio runs. The plug-in's own
    // thread goes on meanwhile: a stall of the audio thread on the shared
    // machine can let it rest again, at most once in two flush periods (40 ms).
    if (! builtWithIdleWait)
        EXPECT_EQ (watched.wakeUps, 0);
    else if (offer == RunLoopOffer::toEveryObject)
        EXPECT_EQ (watched.wakeUps, 2);
    else
    {
        EXPECT_GE (watched.wakeUps, 2);
        EXPECT_LE (watched.wakeUps, 2 + automating / 40ms) << "more wake-ups than the timer can rest";
    }

    // The client's own locks are there (else this test would see nothing).
    EXPECT_GE (watched.clientLocks, watched.calls);
}

INSTANTIATE_TEST_SUITE_P (RealtimeWatch, RealtimeVst3, testing::Values (RunLoopOffer::toEveryObject, RunLoopOffer::onlyToViews),
                          [] (const testing::TestParamInfo<RunLoopOffer>& offer)
                          {
                              return std::string (offer.param == RunLoopOffer::toEveryObject ? "LoopLentToEveryObject" : "LoopLentOnlyToViews");
                          });
