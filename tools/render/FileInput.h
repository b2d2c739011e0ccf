#pragma once

#include "AudioInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace render
{
    // A WAV, AIFF or FLAC file, read block by block as the render goes.
    class FileInput final : public AudioInput
    {
    public:
        // Throws RenderError (input) when the file is missing, unreadable, empty,
        // or has more than two channels.
        explicit FileInput (const juce::File& file);

        // Renders no more than the first `maximumLength` samples of the file.
        void limitLength (std::int64_t maximumLength) { length = std::min (length, maximumLength); }

        int numChannels() const override               { return (int) reader->numChannels; }
        double sampleRate() const override             { return reader->sampleRate; }
        std::int64_t lengthInSamples() const override  { return length; }

        void read (juce::AudioBuffer<float>& buffer, int numSamples) override;

    private:
        juce::File file;
        std::unique_ptr<juce::AudioFormatReader> reader;
        std::int64_t length = 0;
        std::int64_t position = 0;
    };
}
