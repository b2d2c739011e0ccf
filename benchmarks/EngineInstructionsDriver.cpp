// Runs four beats' worth of audio (120 bpm, "mix" 100) through either the
// engine or the smoothed-ramp baseline, for valgrind's callgrind to count the
// instructions of one of them:
//
//   valgrind --tool=callgrind --toggle-collect='LumoDraveAudioProcessor::processBlock*'
//            lumodrave_engine_instructions engine [case]
//   valgrind --tool=callgrind --toggle-collect='bench::SmoothedGainRamp::process*'
//            lumodrave_engine_instructions ramp [case]
//
// The case (default stereo-512: 48 kHz, stereo, 512-sample blocks, playing)
// sets the channels, block size, sample rate and transport; --list prints them.
// It prints the number of sample frames processed; instructions per frame is
// the collected count divided by it. scripts/bench.sh runs every case.

#include "PluginProcessor.h"
#include "support/AdvancingPlayHead.h"
#include "support/Baselines.h"
#include "support/QuietNoise.h"

#include <cstdio>
#include <cstring>

namespace
{
    struct Case
    {
        const char* name;
        const char* description;
        int numChannels;
        int blockSize;
        double sampleRate;
        bool playing;
    };

    constexpr Case cases[] {
        { "stereo-512",  "stereo, 512-sample blocks, 48 kHz",  2, 512,  48000.0,  true },
        { "mono-512",    "mono, 512-sample blocks, 48 kHz",    1, 512,  48000.0,  true },
        { "stereo-1",    "stereo, 1-sample blocks, 48 kHz",    2, 1,    48000.0,  true },
        { "stereo-32",   "stereo, 32-sample blocks, 48 kHz",   2, 32,   48000.0,  true },
        { "stereo-4096", "stereo, 4096-sample blocks, 48 kHz", 2, 4096, 48000.0,  true },
        { "44.1k",       "stereo, 512-sample blocks, 44.1 kHz", 2, 512, 44100.0,  true },
        { "192k",        "stereo, 512-sample blocks, 192 kHz", 2, 512,  192000.0, true },
        { "stopped",     "stereo, 512, 48 kHz, stopped (at rest)", 2, 512, 48000.0, false },
    };

    constexpr double beatsPerMinute = 120.0;
    constexpr int beatsToRun = 4;

    const Case* findCase (const char* name)
    {
        for (const auto& c : cases)
            if (std::strcmp (c.name, name) == 0)
                return &c;
        return nullptr;
    }

    void runEngine (const Case& c, juce::AudioBuffer<float>& block, int numBlocks)
    {
        LumoDraveAudioProcessor processor;
        const auto main = c.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { main, juce::AudioChannelSet::disabled() };
        layout.outputBuses = { main };
        processor.setBusesLayout (layout);

        bench::AdvancingPlayHead playHead (beatsPerMinute, c.sampleRate, c.playing);
        juce::MidiBuffer midi;

        auto* mix = processor.apvts.getParameter ("mix");
        mix->setValueNotifyingHost (mix->convertTo0to1 (100.0f));
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (c.sampleRate, c.blockSize);
        processor.prepareToPlay (c.sampleRate, c.blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            processor.processBlock (block, midi);
            playHead.advance (c.blockSize);
        }
    }

    void runRamp (const Case& c, juce::AudioBuffer<float>& block, int numBlocks)
    {
        juce::ScopedNoDenormals noDenormals;
        bench::SmoothedGainRamp ramp (c.sampleRate);

        for (int b = 0; b < numBlocks; ++b)
            ramp.process (block);
    }
}

int main (int argc, char** argv)
{
    if (argc == 2 && std::strcmp (argv[1], "--list") == 0)
    {
        for (const auto& c : cases)
            std::printf ("%s\t%s\n", c.name, c.description);
        return 0;
    }

    const auto useEngine = argc >= 2 && std::strcmp (argv[1], "engine") == 0;
    const auto useRamp = argc >= 2 && std::strcmp (argv[1], "ramp") == 0;
    const auto* c = argc == 3 ? findCase (argv[2]) : argc == 2 ? &cases[0] : nullptr;

    if ((! useEngine && ! useRamp) || c == nullptr)
    {
        std::fputs ("usage: lumodrave_engine_instructions engine|ramp [case]\n"
                    "       lumodrave_engine_instructions --list\n", stderr);
        return 2;
    }

    const auto numFrames = (int) (beatsToRun * 60.0 / beatsPerMinute * c->sampleRate);
    const auto numBlocks = (numFrames + c->blockSize - 1) / c->blockSize;
    auto block = bench::quietNoise (c->numChannels, c->blockSize);

    if (useEngine)
        runEngine (*c, block, numBlocks);
    else
        runRamp (*c, block, numBlocks);

    std::printf ("%d\n", numBlocks * c->blockSize);
    return 0;
}
