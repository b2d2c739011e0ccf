#pragma once

#include "PendingOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace render
{
    // The rendered audio as a WAV file: 32-bit floating point, or 16 or 24-bit
    // integer (clipped at full scale, not dithered).
    class WavOutput final
    {
    public:
        // Throws RenderError (output).
        WavOutput (const juce::File& target, double sampleRate, int channels, int bitsPerSample);

        void write (const juce::AudioBuffer<float>& buffer, int numSamples);

        // Completes the file and moves it into place.
        void commit();

    private:
        PendingOutput file;
        std::unique_ptr<juce::AudioFormatWriter> writer;
    };
}
