#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace bench
{
    // Quiet noise, as a host's block might hold; the same every time.
    inline juce::AudioBuffer<float> quietNoise (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);
        juce::Random random (42);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (channel, i, 0.25f * (random.nextFloat() - 0.5f));

        return block;
    }
}
