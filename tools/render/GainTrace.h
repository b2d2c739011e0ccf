#pragma once

#include <cstdint>

namespace render
{
    // One block of the plug-in's gain, as measured on the constant probe signal,
    // with where the block lies on the timeline.
    struct GainBlock
    {
        const float* gains;        // one per sample, linear
        int numSamples;
        std::int64_t firstSample;  // from the start of the render
        double position;           // quarter notes at the first sample
        double beatsPerSample;     // 0 while the transport stands still
    };

    // Something that collects the gain over the render (the CSV, the picture).
    class GainSink
    {
    public:
        virtual ~GainSink() = default;
        virtual void append (const GainBlock& block) = 0;
        virtual void commit() = 0;  // finish and move the file into place
    };
}
