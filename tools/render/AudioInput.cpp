#include "AudioInput.h"
#include "FileInput.h"
#include "RenderError.h"
#include "TestSignalInput.h"

#include <cmath>

namespace render
{
    std::unique_ptr<AudioInput> openInput (const RenderOptions& options)
    {
        if (options.input)
        {
            auto file = std::make_unique<FileInput> (*options.input);

            // The rate is the file's own: a render at another rate would need resampling,
            // which is not this tool's job.
            if (options.sampleRate && ! juce::exactlyEqual (*options.sampleRate, file->sampleRate()))
                throw RenderError (ExitCode::input,
                                   "the input is at " + juce::String (file->sampleRate()).toStdString() + " Hz, not the "
                                   + juce::String (*options.sampleRate).toStdString() + " Hz given with --rate; "
                                   "the renderer does not resample: " + options.input->getFullPathName().toStdString());

            if (options.seconds)
                file->limitLength (std::max<std::int64_t> (1, std::llround (*options.seconds * file->sampleRate())));

            return file;
        }

        const auto rate = options.sampleRate.value_or (defaultTestSignalRate);
        const auto seconds = options.seconds.value_or (defaultTestSignalSeconds);
        const auto length = std::max<std::int64_t> (1, (std::int64_t) std::llround (seconds * rate));

        return std::make_unique<TestSignalInput> (options.signal, options.levelDecibels, options.channels, rate, length);
    }
}
