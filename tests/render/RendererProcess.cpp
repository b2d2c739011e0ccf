/*
 * Starts the renderer and collects its output and exit code, and reads and writes the audio files
 * the tests exchange with it. A test typically makes a ScratchFolder, writes its inputs there,
 * runs the renderer and reads the result back before the folder goes out of scope and is deleted.
 */
#include "RendererProcess.h"

RenderRun runRenderer (const juce::StringArray& arguments)
{
    juce::StringArray command { LUMODRAVE_RENDERER };
    command.addArray (arguments);

    juce::ChildProcess process;
    RenderRun run;

    // The exit code stays at its initial -1 here, so a renderer that did not start cannot be taken
    // for a successful run.
    if (! process.start (command))
    {
        run.output = "could not start " + command.joinIntoString (" ");
        return run;
    }

    // The output is read to its end before waiting, or a full pipe could keep the child from
    // finishing.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

juce::AudioBuffer<float> readAudioFile (const juce::File& file, double* sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;

    return audio;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::WavAudioFormat wav;
    writeAudioFile (file, wav, audio, sampleRate, 32);
}

void writeAudioFile (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                     double sampleRate, int bitsPerSample)
{
    // A FileOutputStream appends to a file that already exists, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    JUCE_BEGIN_IGNORE_DEPRECATION_WARNINGS
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(),
                                                                              bitsPerSample, {}, 0));
    JUCE_END_IGNORE_DEPRECATION_WARNINGS

    if (writer != nullptr)
    {
        // A writer that was created owns the stream and deletes it, so our pointer must let go. If
        // creation failed, the pointer still owns the stream and frees it. The file is complete
        // only once the writer is destroyed, at the end of this function.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
}

ScratchFolder::ScratchFolder()
    // A unique name: tests run side by side, in separate processes.
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("lumodrave-render-test-" + juce::Uuid().toDashedString()))
{
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}
