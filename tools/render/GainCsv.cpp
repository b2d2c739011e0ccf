#include "GainCsv.h"
#include "RenderError.h"

#include <cstdio>

namespace render
{
    GainCsv::GainCsv (const juce::File& target, double rate)
        : file (target), stream (file.createStream()), sampleRate (rate)
    {
        *stream << "sample,seconds,quarter_notes,gain\n";
    }

    void GainCsv::append (const GainBlock& block)
    {
        char line[128];

        for (int i = 0; i < block.numSamples; ++i)
        {
            const auto sample = block.firstSample + i;
            // Nine significant digits bring a float back exactly.
            const auto length = std::snprintf (line, sizeof (line), "%lld,%.6f,%.9g,%.9g\n",
                                               (long long) sample,
                                               (double) sample / sampleRate,
                                               block.position + i * block.beatsPerSample,
                                               (double) block.gains[i]);
            stream->write (line, (size_t) length);
        }
    }

    void GainCsv::commit()
    {
        stream->flush();
        const auto failed = stream->getStatus().failed();
        stream.reset();

        if (failed)
            throw RenderError (ExitCode::output, ("writing failed: " + file.target().getFullPathName()).toStdString());

        file.commit();
    }
}
