// Runs four beats of audio (48 kHz, stereo, 512-sample blocks, 120 bpm, "mix"
// 100) through either the engine or the smoothed-ramp baseline, for valgrind's
// callgrind to count the instructions of one of them:
//
//   valgrind --tool=callgrind --toggle-collect='LumoDraveAudioProcessor::processBlock*'
//            lumodrave_engine_instructions engine
//   valgrind --tool=callgrind --toggle-collect='bench::SmoothedGainRamp::process*'
//            lumodrave_engine_instructions ramp
//
// It prints the number of sample frames processed; instructions per frame is
// the collected count divided by it. scripts/bench.sh does both.

#include "PluginProcessor.h"
#include "support/AdvancingPlayHead.h"
#include "support/Baselines.h"

#include <cstdio>
#include <cstring>

int main (int argc, char** argv)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numFrames = 4 * 24000;  // four beats at 120 bpm
    constexpr int numBlocks = (numFrames + blockSize - 1) / blockSize;

    const auto useEngine = argc == 2 && std::strcmp (argv[1], "engine") == 0;
    const auto useRamp = argc == 2 && std::strcmp (argv[1], "ramp") == 0;

    if (! useEngine && ! useRamp)
    {
        std::fputs ("usage: lumodrave_engine_instructions engine|ramp\n", stderr);
        return 2;
    }

    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random random (42);
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (channel, i, 0.25f * (random.nextFloat() - 0.5f));

    if (useEngine)
    {
        LumoDraveAudioProcessor processor;
        bench::AdvancingPlayHead playHead (120.0, sampleRate);
        juce::MidiBuffer midi;

        auto* mix = processor.apvts.getParameter ("mix");
        mix->setValueNotifyingHost (mix->convertTo0to1 (100.0f));
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            processor.processBlock (block, midi);
            playHead.advance (blockSize);
        }
    }
    else
    {
        juce::ScopedNoDenormals noDenormals;
        bench::SmoothedGainRamp ramp (sampleRate);

        for (int b = 0; b < numBlocks; ++b)
            ramp.process (block);
    }

    std::printf ("%d\n", numBlocks * blockSize);
    return 0;
}
