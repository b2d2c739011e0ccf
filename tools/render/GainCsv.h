#pragma once

#include "GainTrace.h"
#include "PendingOutput.h"

namespace render
{
    // The gain per sample as CSV: sample index, seconds, quarter-note position, gain.
    class GainCsv final : public GainSink
    {
    public:
        GainCsv (const juce::File& target, double sampleRate);  // throws RenderError (output)

        void append (const GainBlock& block) override;
        void commit() override;

    private:
        PendingOutput file;
        std::unique_ptr<juce::FileOutputStream> stream;
        double sampleRate;
    };
}
