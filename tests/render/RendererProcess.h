#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Runs the built renderer as a separate process, the way people run it, and
// reads what it wrote.
struct RenderRun
{
    int exitCode = -1;
    juce::String output;  // standard output and error, together
};

RenderRun runRenderer (const juce::StringArray& arguments);

// The whole file, or an empty buffer (0 channels) if it cannot be read.
juce::AudioBuffer<float> readAudioFile (const juce::File& file, double* sampleRate = nullptr);

// A folder of its own for one test, removed with everything in it afterwards.
class ScratchFolder final
{
public:
    ScratchFolder();
    ~ScratchFolder();

    juce::File file (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }
    juce::String path (const juce::String& relativePath) const { return file (relativePath).getFullPathName(); }

private:
    juce::File folder;
};

// Writes the samples in a format (WAV, AIFF, FLAC ...) at a bit depth it supports.
void writeAudioFile (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                     double sampleRate, int bitsPerSample);

// Writes a WAV file of the given samples (32-bit float).
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);
