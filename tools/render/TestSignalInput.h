#pragma once

#include "AudioInput.h"

namespace render
{
    // A generated signal of a given length: a sustained chord, white noise, or a
    // constant level (which makes the output show the plug-in's gain directly).
    // The same settings always give the same samples.
    class TestSignalInput final : public AudioInput
    {
    public:
        TestSignalInput (TestSignal kind, double peakDecibels, int channels, double sampleRate, std::int64_t length);

        int numChannels() const override             { return channels; }
        double sampleRate() const override           { return rate; }
        std::int64_t lengthInSamples() const override { return length; }

        void read (juce::AudioBuffer<float>& buffer, int numSamples) override;

    private:
        void addChord (juce::AudioBuffer<float>& buffer, int numSamples) const;
        float fadeAt (std::int64_t index) const;

        TestSignal kind;
        float peak;  // linear
        int channels;
        double rate;
        std::int64_t length;
        std::int64_t position = 0;
        juce::Random noise;
    };
}
