#pragma once

#include "HostTransport.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace render
{
    enum class TestSignal { chord, noise, constant };
    enum class ProcessingMode { offline, realtime };

    // Everything one render needs, as the command line gives it.
    struct RenderOptions
    {
        // Input: a file, or a test signal when there is none.
        std::optional<juce::File> input;
        TestSignal signal = TestSignal::chord;
        std::optional<double> seconds;       // length; default: the whole file, or 8 s of test signal
        double levelDecibels = -12.0;        // level of the test signal, dBFS (its highest possible peak)
        std::optional<double> sampleRate;    // Hz; the test signal's rate, or a check on the file's
        int channels = 2;                    // of the test signal

        // The plug-in and how it is driven.
        juce::File plugin;
        std::optional<float> mix;            // percent; nothing: as the plug-in or the loaded state has it
        bool bypass = false;
        int blockSize = 512;                 // largest block, in samples
        ProcessingMode mode = ProcessingMode::offline;
        TransportSettings transport;
        std::optional<juce::File> stateIn;

        // Outputs; at least one is given.
        std::optional<juce::File> output;    // the rendered audio, WAV
        int bitsPerSample = 32;              // 32 = floating point
        std::optional<juce::File> gainCsv;
        std::optional<juce::File> gainPng;
        std::optional<juce::File> stateOut;

        bool quiet = false;
        bool showHelp = false;
        bool showVersion = false;
    };

    constexpr double defaultTestSignalSeconds = 8.0;
    constexpr double defaultTestSignalRate = 48000.0;

    // Reads the arguments (without the program name). Relative paths are taken
    // from the working directory. Throws RenderError (usage) on anything it
    // cannot accept; with --help or --version it returns at once with showHelp
    // or showVersion set.
    RenderOptions parseCommandLine (const std::vector<std::string>& arguments, const juce::File& defaultPlugin);

    // The same on every machine (the man page is made from it): it describes
    // where the default bundle is looked for rather than naming one.
    std::string helpText();
}
