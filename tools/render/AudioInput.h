#pragma once

#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

namespace render
{
    // Where the audio to render comes from: a file, or a generated test signal.
    class AudioInput
    {
    public:
        virtual ~AudioInput() = default;

        virtual int numChannels() const = 0;
        virtual double sampleRate() const = 0;
        virtual std::int64_t lengthInSamples() const = 0;

        // Fills the first `numSamples` samples of every channel of `buffer`,
        // carrying on from where the previous call ended.
        virtual void read (juce::AudioBuffer<float>& buffer, int numSamples) = 0;
    };

    // Opens the file the options name, or makes their test signal. Throws
    // RenderError (input) when the file cannot serve.
    std::unique_ptr<AudioInput> openInput (const RenderOptions& options);
}
