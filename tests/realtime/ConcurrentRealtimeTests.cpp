// The audio thread stays real-time safe while the host works on the plug-in
// from its other threads: saving and loading state and moving "mix" take the
// tree state's lock and allocate, and none of that may reach processBlock.
// (The thread sanitizer build checks the same session for data races; it cannot
// watch locks and allocations, which this executable does.)

#include "RealtimeWatch.h"
#include "../helpers/FakePlayHead.h"
#include "../helpers/MessagePump.h"
#include "../helpers/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (RealtimeWatch, ProcessBlockStaysSafeWhileOtherThreadsSaveLoadAndAutomate)
{
    LumoDraveAudioProcessor processor;
    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    std::vector<juce::MemoryBlock> states;
    for (auto percent : { 0.0f, 37.5f, 100.0f })
    {
        LumoDraveAudioProcessor source;
        setMix (source, percent);
        states.push_back (savedBlock (source));
    }

    std::atomic<bool> audioDone { false };
    std::atomic<int> hostRounds { 0 };

    std::thread host ([&]
    {
        auto* mix = processor.apvts.getParameter ("mix");
        for (int round = 0; ! audioDone.load(); ++round)
        {
            const auto& state = states[(size_t) round % states.size()];
            processor.setStateInformation (state.getData(), (int) state.getSize());
            mix->setValueNotifyingHost ((float) (round % 11) / 10.0f);
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            ++hostRounds;
        }
    });

    realtime::Violations seen;
    int firstBadBlock = -1;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (64);

        // Long enough for the host thread to go round many times meanwhile.
        for (int block = 0; block < 3000 || hostRounds.load() < 200; ++block)
        {
            playHead.set (120.0, block * 512.0 / 24000.0, true);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 512);

            realtime::Watch watch;
            processor.processBlock (buffer, midi);
            const auto violations = watch.stop();

            if (violations.any() && firstBadBlock < 0)
            {
                seen = violations;
                firstBadBlock = block;
            }
        }
        audioDone = true;
    });

    // The message thread delivers the tree state's timer meanwhile.
    while (! audioDone.load())
        pumpMessagesFor (5.0);

    audio.join();
    host.join();

    EXPECT_LT (firstBadBlock, 0) << "block " << firstBadBlock << ": " << seen.describe();
    EXPECT_GE (hostRounds.load(), 200);
}
