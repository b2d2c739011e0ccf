// The host's threads at once, as a session really runs them: audio blocks on an
// audio thread (with the host's automation applied there, as the VST3 client
// does), state saved and loaded and "mix" changed from a host thread, a second
// host thread autosaving, and the message thread with the editor open, its timer
// reading the display values. Run under the thread sanitizer for data races; here
// it checks that nothing the threads see is ever torn or out of range.

#include "helpers/FakePlayHead.h"
#include "helpers/MessagePump.h"
#include "helpers/OpenEditor.h"
#include "helpers/ProcessorAccess.h"
#include "helpers/SavedStateReader.h"
#include "helpers/SeededDice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // Every value that is ever set; each is exact in binary and on the 0.1 grid,
    // so a saved value must equal one of them exactly.
    const std::vector<float> valuesSet { 0.0f, 12.5f, 37.5f, 50.0f, 75.0f, 100.0f };

    bool isOneOfTheValuesSet (float v)
    {
        return std::find (valuesSet.begin(), valuesSet.end(), v) != valuesSet.end();
    }

    juce::MemoryBlock savedStateWithMix (float percent)
    {
        LumoDraveAudioProcessor source;
        setMix (source, percent);
        return savedBlock (source);
    }

    // The first problem any thread saw; the others only count.
    class Problems
    {
    public:
        void report (const std::string& what)
        {
            if (count++ == 0)
            {
                const std::scoped_lock lock (mutex);
                first = what;
            }
        }

        int total() const { return count.load(); }

        std::string describe() const
        {
            const std::scoped_lock lock (mutex);
            return std::to_string (count.load()) + " problem(s), the first: " + first;
        }

    private:
        std::atomic<int> count { 0 };
        mutable std::mutex mutex;
        std::string first;
    };

    void checkSavedState (LumoDraveAudioProcessor& processor, Problems& problems, const char* who)
    {
        const auto reading = savedState::read (savedBlock (processor));
        if (! reading.wellFormed())
            problems.report (std::string (who) + " saved a malformed state: " + reading.problem);
        else if (! reading.mix)
            problems.report (std::string (who) + " saved a state without a mix value");
        else if (! isOneOfTheValuesSet (*reading.mix))
            problems.report (std::string (who) + " saved mix " + std::to_string (*reading.mix) + ", a value never set");
    }
}

TEST (Threads, AudioHostAndEditorThreadsTogether)
{
    constexpr int audioBlocks = 4000;
    constexpr int hostRounds = 400;
    constexpr double sampleRate = 48000.0;

    std::vector<juce::MemoryBlock> states;
    for (auto v : valuesSet)
        states.push_back (savedStateWithMix (v));

    LumoDraveAudioProcessor processor;
    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, 1024);
    processor.prepareToPlay (sampleRate, 1024);

    // The editor lives on the message thread (this one) for the whole session.
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);

    Problems problems;
    std::atomic<int> threadsRunning { 3 };
    std::thread audio ([&]
    {
        SeededDice dice (1);
        juce::AudioBuffer<float> buffer (2, 1024);
        juce::MidiBuffer midi;
        double ppq = 0.0;

        for (int b = 0; b < audioBlocks; ++b)
        {
            // The host's automation for this block, applied on the audio thread
            // the way the VST3 client applies it.
            if (dice.chance (0.1))
                setMix (processor, dice.pick (valuesSet));

            const auto n = dice.between (1, 1024);
            playHead.set (120.0, ppq, true);
            buffer.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, n);

            processor.processBlock (buffer, midi);
            ppq += n / 24000.0;

            for (int i = 0; i < n; ++i)
            {
                const auto gain = buffer.getSample (0, i);
                if (! (gain >= 0.0f && gain <= 1.0f) || gain != buffer.getSample (1, i))
                {
                    problems.report ("block " + std::to_string (b) + ": gain " + std::to_string (gain) + " at sample " + std::to_string (i));
                    break;
                }
            }
        }
        --threadsRunning;
    });

    std::thread host ([&]
    {
        SeededDice dice (2);
        for (int round = 0; round < hostRounds; ++round)
        {
            if (dice.chance (0.5))
            {
                const auto& state = states[(size_t) dice.between (0, (int) states.size() - 1)];
                processor.setStateInformation (state.getData(), (int) state.getSize());
            }
            else
            {
                setMix (processor, dice.pick (valuesSet));
            }
            checkSavedState (processor, problems, "the host thread");
        }
        --threadsRunning;
    });

    std::thread autosave ([&]
    {
        for (int round = 0; round < hostRounds; ++round)
            checkSavedState (processor, problems, "the autosave thread");
        --threadsRunning;
    });

    // The message thread: what the editor's timer reads, and the timers themselves.
    int displayReads = 0;
    while (threadsRunning.load() > 0)
    {
        const auto phase = processor.displayPhase.load();
        const auto reduction = processor.displayGainReduction.load();
        if (! (phase >= 0.0f && phase <= 1.0f) || ! (reduction >= 0.0f && reduction <= 1.0f))
            problems.report ("the display read phase " + std::to_string (phase) + ", reduction " + std::to_string (reduction));
        ++displayReads;
        pumpMessagesFor (1.0);
    }

    audio.join();
    host.join();
    autosave.join();
    editor.reset();

    EXPECT_EQ (problems.total(), 0) << problems.describe();
    EXPECT_GT (displayReads, 0);

    // Quiet again: what is saved is what the parameter holds.
    const auto reading = savedState::read (savedBlock (processor));
    ASSERT_TRUE (reading.wellFormed()) << reading.problem;
    EXPECT_EQ (reading.mix, std::optional<float> (mixOf (processor)));
}
