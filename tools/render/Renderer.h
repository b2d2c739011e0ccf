#pragma once

#include "RenderOptions.h"

#include <cstdint>
#include <vector>

namespace render
{
    class ProgressBar;

    struct RenderSummary
    {
        std::int64_t samples = 0;
        double sampleRate = 0.0;
        int channels = 0;
        std::vector<juce::File> written;
    };

    // Runs one render as the options describe: opens the input, loads the plug-in,
    // restores its state and settings, plays the transport block by block, and
    // writes the outputs. Throws RenderError; nothing is left behind then.
    RenderSummary renderToFiles (const RenderOptions& options, ProgressBar& progress);
}
