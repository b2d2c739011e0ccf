// The audio thread as a VST3 host drives it: the built bundle's process()
// through our own host layer, with the host's automation of "mix" arriving in
// the calls, over many blocks. The framework's client takes two kinds of lock
// there by its design, uncontended: the processor's callback lock around the
// block, and a changed parameter's listener lock while it tells its listeners.
// Any other lock, any allocation, any system call but the one wake-up of the
// parameter tree state's resting timer would be ours or our framework
// patches', and fails.

#include "AudioThreadFaults.h"
#include "LoadedBundle.h"
#include "../helpers/HostVisibleFacts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace
{
    using namespace std::chrono_literals;

    // The framework's own locks, by the function that takes each: the
    // processor's callback lock for the block; a changed parameter's listener
    // lock, and the lock of its processor's listener list; the tree state's lock
    // of the parameter's listeners: three at most for each parameter changed.
    realtime::AudioThreadCalls watchedCalls()
    {
        return { { "void juce::JuceVST3Component::processAudio<float>(Steinberg::Vst::ProcessData&)",
                   "juce::AudioProcessorParameter::sendValueChangedMessageToListeners(float)",
                   "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged(int, float)" },
                 3 };
    }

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
    auto watched = watchedCalls();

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

    EXPECT_TRUE (watched.faults.empty()) << watched.describeFaults();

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
