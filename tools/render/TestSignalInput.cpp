/*
 * Generates a test signal block by block, with the running position deciding how much signal is
 * left and which phase and fade apply. For each block, read clears the buffer and fills it with
 * the chosen signal. Chord and noise are made at full scale first and then scaled to the peak with
 * a fade at both ends, while the constant is written at its final level.
 */
#include "TestSignalInput.h"

#include <cmath>
#include <complex>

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

    // The peak is kept as a linear gain, so -20 dB becomes 0.1, and -1000 dB or less becomes
    // exactly zero.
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
        // At 48000 Hz the fade takes 960 samples. The minimum of one keeps the division below from
        // dividing by zero at very low rates.
        const auto fadeLength = std::max<std::int64_t> (1, (std::int64_t) (fadeSeconds * rate));
        // Distance to the nearer end, so one raised cosine serves both fades: the first and last
        // samples get 0, and the sample 480 from an edge gets 0.5 at 48000 Hz.
        const auto fromEdge = std::min (index, length - 1 - index);

        if (fromEdge >= fadeLength)
            return 1.0f;

        return (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) fromEdge / (double) fadeLength));
    }

    void TestSignalInput::addChord (juce::AudioBuffer<float>& buffer, int numSamples) const
    {
        // Four notes of at most 1.3 each make 5.2. Dividing by it keeps the sum within full scale,
        // so the requested peak is a ceiling that the chord need not reach.
        const auto loudestPossible = (double) std::size (chordFrequencies) * (1.0 + secondHarmonic);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* out = buffer.getWritePointer (channel);
            const auto detune = channel == 1 ? rightChannelDetune : 1.0;

            for (const auto frequency : chordFrequencies)
            {
                // Each block starts from the exact phase of its first sample, so long
                // renders do not drift; within the block a rotating phasor is plenty.
                const auto cyclesPerSample = frequency * detune / rate;
                const auto startCycles = std::fmod (cyclesPerSample * (double) position, 1.0);
                auto phasor = std::polar (1.0, juce::MathConstants<double>::twoPi * startCycles);
                const auto step = std::polar (1.0, juce::MathConstants<double>::twoPi * cyclesPerSample);

                for (int i = 0; i < numSamples; ++i)
                {
                    const auto sine = phasor.imag();
                    const auto secondPartial = 2.0 * sine * phasor.real();  // sin 2x
                    out[i] += (float) ((sine + secondHarmonic * secondPartial) / loudestPossible);
                    phasor *= step;
                }
            }
        }
    }

    void TestSignalInput::read (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        // Past the end of the signal: silence.
        const auto available = (int) std::clamp<std::int64_t> (length - position, 0, numSamples);
        // Clearing first matters twice: addChord adds to what is in the buffer, and samples past
        // the available ones must stay silent.
        buffer.clear (0, numSamples);

        switch (kind)
        {
            case TestSignal::chord:
                addChord (buffer, available);
                break;

            case TestSignal::noise:
                // Samples are the outer loop so that random numbers are drawn frame by frame. The
                // noise then does not depend on how the render is divided into blocks.
                for (int i = 0; i < available; ++i)
                    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                        buffer.setSample (channel, i, 2.0f * noise.nextFloat() - 1.0f);
                break;

            case TestSignal::constant:
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), peak, available);
                break;
        }

        if (kind != TestSignal::constant)
            for (int i = 0; i < available; ++i)
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    buffer.setSample (channel, i, peak * fadeAt (position + i) * buffer.getSample (channel, i));

        position += numSamples;
    }
}
