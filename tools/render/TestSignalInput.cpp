#include "TestSignalInput.h"

#include <cmath>

namespace render
{
    namespace
    {
        // C major seventh, spread over two octaves: C3, G3, E4, B4 (Hz).
        constexpr double chordFrequencies[] = { 130.8128, 195.9977, 329.6276, 493.8833 };
        constexpr double secondHarmonic = 0.3;          // relative level, for a less glassy tone
        constexpr double rightChannelDetune = 1.0015;   // a little width in stereo
        constexpr double fadeSeconds = 0.02;            // fade in and out, against clicks
        constexpr juce::int64 noiseSeed = 0x4c447276;
    }

    TestSignalInput::TestSignalInput (TestSignal kindToMake, double peakDecibels, int numChannels, double sampleRate, std::int64_t lengthToMake)
        : kind (kindToMake),
          peak (juce::Decibels::decibelsToGain ((float) peakDecibels, -1000.0f)),
          channels (numChannels),
          rate (sampleRate),
          length (lengthToMake),
          noise (noiseSeed)
    {
    }

    float TestSignalInput::fadeAt (std::int64_t index) const
    {
        const auto fadeLength = std::max<std::int64_t> (1, (std::int64_t) (fadeSeconds * rate));
        const auto fromEdge = std::min (index, length - 1 - index);

        if (fromEdge >= fadeLength)
            return 1.0f;

        return (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) fromEdge / (double) fadeLength));
    }

    float TestSignalInput::chordSample (int channel, std::int64_t index) const
    {
        // Each partial from the sample index itself, so long renders do not drift.
        const auto seconds = (double) index / rate;
        const auto detune = channel == 1 ? rightChannelDetune : 1.0;
        double sum = 0.0;

        for (const auto frequency : chordFrequencies)
        {
            const auto phase = juce::MathConstants<double>::twoPi * frequency * detune * seconds;
            sum += std::sin (phase) + secondHarmonic * std::sin (2.0 * phase);
        }

        const auto loudestPossible = (double) std::size (chordFrequencies) * (1.0 + secondHarmonic);
        return (float) (sum / loudestPossible);
    }

    void TestSignalInput::read (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                float sample = 0.0f;

                if (position < length)
                {
                    switch (kind)
                    {
                        case TestSignal::chord:    sample = peak * fadeAt (position) * chordSample (channel, position); break;
                        case TestSignal::noise:    sample = peak * fadeAt (position) * (2.0f * noise.nextFloat() - 1.0f); break;
                        case TestSignal::constant: sample = peak; break;
                    }
                }

                buffer.setSample (channel, i, sample);
            }
        }
    }
}
