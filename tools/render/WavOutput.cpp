/*
 * Writes audio blocks to a WAV file that only takes its final place on commit. The writer works on
 * a stream from the pending output and must be closed before that output is committed, so commit
 * is the last call and no write may follow it.
 */
#include "WavOutput.h"
#include "RenderError.h"

namespace render
{
    namespace
    {
        [[noreturn]] void outputError (const juce::String& message)
        {
            throw RenderError (ExitCode::output, message.toStdString());
        }
    }

    WavOutput::WavOutput (const juce::File& target, double sampleRate, int channels, int bitsPerSample)
        : file (target)
    {
        // The stream stays owned here until a writer exists, because createWriterFor leaves it to
        // the caller when it fails.
        auto stream = file.createStream();
        juce::WavAudioFormat wav;

        // Newer JUCE versions prefer an options object here; this form is in all of JUCE 8.
        JUCE_BEGIN_IGNORE_DEPRECATION_WARNINGS
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bitsPerSample, {}, 0));
        JUCE_END_IGNORE_DEPRECATION_WARNINGS

        if (writer == nullptr)
            outputError ("cannot write a " + juce::String (bitsPerSample) + "-bit WAV file at "
                         + juce::String (sampleRate) + " Hz: " + target.getFullPathName());

        stream.release();  // the writer owns it now
    }

    void WavOutput::write (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
            outputError ("writing the audio failed: " + file.target().getFullPathName());
    }

    void WavOutput::commit()
    {
        // The result is kept so that the writer is closed either way; a failed flush then throws
        // before the file is moved into place.
        const auto flushed = writer->flush();
        writer.reset();  // completes the header and closes the file

        if (! flushed)
            outputError ("writing the audio failed: " + file.target().getFullPathName());

        file.commit();
    }
}
