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

    bool isTheClientsOwnLock (const std::string& taker)
    {
        // The callback lock; a parameter's listeners; the tree state's listeners of a parameter.
        for (const auto* function : { "juce::JuceVST3Component::processAudio<",
                                      "juce::AudioProcessorParameter::sendValueChangedMessageToListeners(",
                                      "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged(" })
            if (taker.find (function) != std::string::npos)
                return true;
        return false;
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

        void add (int block, bool firstOfItsThread, const realtime::Violations& seen)
        {
            ++calls;
            const auto fault = [&] (const std::string& what) { faults.push_back ("block " + std::to_string (block) + ": " + what); };

            for (const auto& chain : seen.allocationCallChains)
                if (! (firstOfItsThread && makesThreadLocalStorage (chain)))
                    fault ("an allocation" + describe (chain));
            if (seen.allocations > (int) seen.allocationCallChains.size())
                fault (std::to_string (seen.allocations) + " allocations, more than the watch keeps");

            for (const auto& chain : seen.lockCallChains)
            {
                if (isTheClientsOwnLock (lockTaker (chain)))
                    ++clientLocks;
                else
                    fault ("a lock" + describe (chain));
            }
            if (seen.locks > (int) seen.lockCallChains.size())
                fault (std::to_string (seen.locks) + " locks, more than the watch keeps");

            for (const auto call : seen.systemCallNumbers)
            {
                if (call == SYS_write)
                    ++wakeUps;
                else
                    fault ("system call #" + std::to_string (call));
            }
            if (seen.systemCalls > (int) seen.systemCallNumbers.size())
                fault (std::to_string (seen.systemCalls) + " system calls, more than the watch keeps");
        }
    };
}

TEST (RealtimeWatch, Vst3ProcessWithTheHostsAutomationTakesNoLockOfOurs)
{
    ASSERT_TRUE (realtime::canWatchSystemCalls()) << "this kernel has no syscall user dispatch";

    constexpr int blockSize = 256;
    std::string whyNot;
    auto instance = loadedBundle::newProcessingInstance (48000.0, blockSize, &whyNot);
    ASSERT_NE (instance, nullptr) << whyNot;
    auto& host = loadedBundle::host();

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

    // Blocks of automation on an audio thread, with the host's loop left alone
    // meanwhile as a busy host's may be: the parameter tree state's timer,
    // woken by the first change, cannot rest again, so no other change may
    // ring it. (ASSERT_ only leaves the thread's function.)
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
                watched.add (b, b == firstBlock, seen);
            }
        });
        audio.join();
    };

    // Let the tree state's timer flush what there is and come to rest.
    host.runFor (500ms);
    automate (1000, 0);

    // The host's loop runs: the wake-up reached it, the timer flushes and,
    // with nothing moving, rests again; the next automation wakes it once more.
    host.runFor (500ms);
    automate (1000, 1000);

    std::string faults;
    for (const auto& f : watched.faults)
        faults += "\n  " + f;
    EXPECT_TRUE (watched.faults.empty()) << watched.faults.size() << " faults on the audio thread:" << faults;

    if (builtWithIdleWait)
        EXPECT_EQ (watched.wakeUps, 2) << "one wake-up for each rest the automation ended";
    else
        EXPECT_EQ (watched.wakeUps, 0);

    // The client's own locks are there (else this test would see nothing).
    EXPECT_GE (watched.clientLocks, watched.calls);
}
