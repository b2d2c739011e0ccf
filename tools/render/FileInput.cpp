#include "FileInput.h"
#include "RenderError.h"

#include <algorithm>
#include <iostream>

namespace render
{
    namespace
    {
        [[noreturn]] void inputError (const juce::String& message)
        {
            throw RenderError (ExitCode::input, message.toStdString());
        }
    }

    FileInput::FileInput (const juce::File& fileToRead)
        : file (fileToRead)
    {
        const auto path = file.getFullPathName();

        if (file.isDirectory())
            inputError ("the input is a folder, not an audio file: " + path);
        if (! file.existsAsFile())
            inputError ("input file not found: " + path);
        if (! file.hasReadAccess())
            inputError ("cannot open the input file (no permission to read): " + path);

        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
       #if JUCE_USE_FLAC
        formats.registerFormat (new juce::FlacAudioFormat(), false);
       #endif

        reader.reset (formats.createReaderFor (file));

        if (reader == nullptr)
            inputError ("cannot read the input as WAV, AIFF or FLAC audio: " + path);
        if (reader->numChannels < 1 || reader->numChannels > 2)
            inputError ("the input has " + juce::String (reader->numChannels) + " channels; the plug-in takes mono or stereo: " + path);
        if (! (reader->sampleRate > 0.0))
            inputError ("the input gives no usable sample rate: " + path);
        if (reader->lengthInSamples <= 0)
            inputError ("the input holds no audio: " + path);

        // A damaged or hostile header may claim more audio than the file holds (a few
        // bytes that say four gigabytes): the render stops where the file's bytes must
        // run out. Uncompressed audio takes its whole frame size per frame; a FLAC
        // frame of at most 65535 samples takes 8 bytes at the very least (its
        // header, and a constant subframe for digital silence). A render cut
        // short says so.
        const auto fileBytes = (std::int64_t) file.getSize();
       #if JUCE_USE_FLAC
        const auto isFlac = reader->getFormatName() == juce::FlacAudioFormat().getFormatName();
       #else
        const auto isFlac = false;
       #endif
        const auto bytesPerFrame = std::max<std::int64_t> (1, (std::int64_t) reader->numChannels * reader->bitsPerSample / 8);
        const auto framesTheFileHolds = isFlac ? fileBytes * 8192 : fileBytes / bytesPerFrame;
        length = std::min ((std::int64_t) reader->lengthInSamples, framesTheFileHolds);

        if (length < reader->lengthInSamples)
            std::cerr << "warning: the input claims " << reader->lengthInSamples << " samples, more than its "
                      << fileBytes << " bytes can hold; rendering the first " << length << ": " << path << "\n";
    }

    void FileInput::read (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        if (! reader->read (&buffer, 0, numSamples, position, true, true))
            inputError ("reading the input failed at sample " + juce::String (position) + ": " + file.getFullPathName());

        position += numSamples;
    }
}
