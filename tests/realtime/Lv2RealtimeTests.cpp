// The audio thread as an LV2 host drives it: the built LV2 bundle's run()
// through our own LV2 host layer, with the host's patch:Set of Mix in every run
// and a time:Position now and then (a relocation), the transport rolling and
// held between positions, over many runs. The framework's LV2 client takes the
// processor's callback lock around the block and, for each parameter the host
// sets, the same listener locks as the VST3 client. Any other lock, any
// allocation, any system call but the one wake-up of the parameter tree state's
// resting timer would be ours or our framework patches', and fails.

#include "AudioThreadFaults.h"

// The framework's copy of the LV2 headers comes first on this program's include
// path (it links the plug-in's code too), and is not written for our warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include "lv2/Lv2Bundle.h"
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
    using namespace std::chrono_literals;

    realtime::AudioThreadCalls watchedCalls()
    {
        return { { "juce::lv2_client::LV2PluginInstance::run(unsigned int)",
                   "juce::AudioProcessorParameter::sendValueChangedMessageToListeners(float)",
                   "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged(int, float)" },
                 3 };
    }
}

TEST (RealtimeLv2, RunWithTheHostsParameterSetsAndPositionsTakesNoLockOfOurs)
{
    ASSERT_TRUE (realtime::canWatchSystemCalls()) << "this kernel has no syscall user dispatch";

    constexpr int blockSize = 256, blocks = 2000;
    constexpr double sampleRate = 48000.0, tempo = 120.0;
    auto instance = lv2Bundle::newInstance (sampleRate, blockSize);

    realtime::Violations seen;
    std::unique_ptr<realtime::Watch> watch;
    instance->beforePluginRun = [&]
    {
        watch.reset();
        watch = std::make_unique<realtime::Watch>();
    };
    instance->afterPluginRun = [&] { seen = watch->stop(); };

    auto block = instance->makeBlock (blockSize);
    auto watched = watchedCalls();

    // Runs on an audio thread of its own, beside the plug-in's own message
    // thread, which flushes the tree state. (ASSERT_ only leaves the thread's
    // function.)
    const auto automate = [&] (int firstBlock, int count)
    {
        std::thread audio ([&]
        {
            for (int b = firstBlock; b < firstBlock + count; ++b)
            {
                const auto mix = 50.0f + 50.0f * (float) std::sin (b * 0.05);
                std::vector<lv2host::Event> events { lv2host::ParameterSet { 0, lv2Bundle::mixUri, mix * 0.9f },
                                                     lv2host::ParameterSet { blockSize / 2, lv2Bundle::mixUri, mix } };
                if (b % 250 == 0)
                {
                    // A relocation: somewhere else in the song, rolling.
                    lv2host::Position position;
                    position.speed = 1.0f;
                    position.beat = b / 250 * 7.25;
                    position.beatUnit = 4;
                    position.beatsPerBar = 4.0f;
                    position.beatsPerMinute = (float) tempo;
                    events.insert (events.begin(), position);
                }
                ASSERT_TRUE (instance->run (block, events));
                watched.add (b, b == firstBlock, 2, seen);
            }
        });
        audio.join();
    };

    // The tree state's timer flushes what there is and comes to rest; the
    // automation wakes it; it flushes, rests again, and is woken once more.
    std::this_thread::sleep_for (500ms);
    auto started = std::chrono::steady_clock::now();
    automate (0, blocks / 2);
    auto running = std::chrono::steady_clock::now() - started;
    std::this_thread::sleep_for (500ms);
    started = std::chrono::steady_clock::now();
    automate (blocks / 2, blocks / 2);
    running += std::chrono::steady_clock::now() - started;

    EXPECT_TRUE (watched.faults.empty()) << watched.describeFaults();

    // One wake-up for each rest the automation ended; a stall of the audio
    // thread on the shared machine can let the timer rest again meanwhile, at
    // most once in two flush periods (40 ms).
    EXPECT_GE (watched.wakeUps, 2);
    EXPECT_LE (watched.wakeUps, 2 + running / 40ms) << "more wake-ups than the timer can rest";

    // The client's own locks are there (else this test would see nothing).
    EXPECT_GE (watched.clientLocks, watched.calls);
}
