// The audio path: the engine's processBlock at 48 kHz, stereo, playing at
// 120 bpm with "mix" at 100, beside two baselines in the same program (the
// block copied, and the framework's smoothed gain ramp with a new target on
// every sample), for blocks of 1 to 4096 samples.

#include "PluginProcessor.h"
#include "support/AdvancingPlayHead.h"
#include "support/Baselines.h"
#include "support/QuietNoise.h"
#include "support/RatioTable.h"

#include <cstdio>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double beatsPerMinute = 120.0;
    constexpr int numChannels = 2;
    // About 20833 ns, the time one frame lasts at 48 kHz. realTimeNote divides it by a measured
    // cost per frame, so a figure of 104 ns comes out as roughly 200x.
    constexpr double nsPerFrameOfRealTime = 1.0e9 / sampleRate;
    // table() looks its results up by names built from these sizes, and also spells out 1, 512 and
    // 4096 itself, so those three have to stay in the list.
    const std::vector<int> blockSizes { 1, 32, 64, 512, 4096 };

    // Called after the timing loop, when the iteration count is final. It counts frames, not
    // samples: a stereo block of 512 adds 512 per iteration, not 1024.
    void countFrames (benchmark::State& state, int blockSize)
    {
        state.counters["frames"] = blockSize;
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    void copyTheBlock (benchmark::State& state, int blockSize)
    {
        const auto source = bench::quietNoise (numChannels, blockSize);
        auto block = bench::quietNoise (numChannels, blockSize);

        for (auto _ : state)
        {
            bench::copyBlock (source, block);
            // Letting the pointer escape makes the block's memory visible to the outside as far as
            // the optimiser knows, and the clobber then counts as a read of it. Without the pair
            // the copy could be dropped as a dead store.
            benchmark::DoNotOptimize (block.getWritePointer (0));
            benchmark::ClobberMemory();
        }

        countFrames (state, blockSize);
    }

    void smoothedGainRamp (benchmark::State& state, int blockSize)
    {
        // The engine flushes denormals itself; the baseline gets the same, or
        // its decaying samples would make it look slow.
        juce::ScopedNoDenormals noDenormals;
        auto block = bench::quietNoise (numChannels, blockSize);
        bench::SmoothedGainRamp ramp (sampleRate);

        for (auto _ : state)
        {
            // Works in place and the block is never refilled, so each pass starts from the samples
            // the previous one left.
            ramp.process (block);
            benchmark::ClobberMemory();
        }

        countFrames (state, blockSize);
    }

    void engine (benchmark::State& state, int blockSize)
    {
        LumoDraveAudioProcessor processor;
        bench::AdvancingPlayHead playHead (beatsPerMinute, sampleRate);
        juce::MidiBuffer midi;

        auto* mix = processor.apvts.getParameter ("mix");
        // The host-facing setter takes a normalised value from 0 to 1, hence the conversion from
        // 100.
        mix->setValueNotifyingHost (mix->convertTo0to1 (100.0f));
        processor.setPlayHead (&playHead);
        // This only stores the rate and block size in the base class; the engine's own preparation
        // is the separate prepareToPlay call below. Both come before the first processBlock.
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        auto block = bench::quietNoise (numChannels, blockSize);

        for (auto _ : state)
        {
            processor.processBlock (block, midi);
            // Moves the transport on by the frames just rendered, so the next block continues
            // where this one ended. A beat is 24000 frames here, so a 512-frame block advances
            // about 0.021 beats. The call sits inside the timed loop and its small cost is part of
            // the figure.
            playHead.advance (blockSize);
            benchmark::ClobberMemory();
        }

        countFrames (state, blockSize);
    }

    void registerAll()
    {
        for (const auto blockSize : blockSizes)
        {
            // The same suffix is rebuilt in table(); a change to the name format must be made in
            // both places.
            const auto suffix = "/" + std::to_string (blockSize);
            benchmark::RegisterBenchmark (("CopyBlock" + suffix).c_str(), copyTheBlock, blockSize)->MinTime (0.05);
            benchmark::RegisterBenchmark (("SmoothedGainRamp" + suffix).c_str(), smoothedGainRamp, blockSize)->MinTime (0.05);
            benchmark::RegisterBenchmark (("Engine" + suffix).c_str(), engine, blockSize)->MinTime (0.05);
        }
    }

    // How many times faster than real time, figure and baseline.
    std::string realTimeNote (double figureNs, double baselineNs)
    {
        char text[96];
        std::snprintf (text, sizeof (text), "%.0fx real time (baseline %.0fx)",
                       nsPerFrameOfRealTime / figureNs, nsPerFrameOfRealTime / baselineNs);
        return text;
    }

    std::vector<bench::Row> table()
    {
        using bench::Figure;
        std::vector<bench::Row> rows;

        for (const auto blockSize : blockSizes)
        {
            const auto suffix = "/" + std::to_string (blockSize);
            // The divisor 1.0 keeps the figure in nanoseconds. Only the 512 block carries a goal,
            // a ratio of 2.0.
            rows.push_back ({ "engine, block " + std::to_string (blockSize) + ", vs smoothed ramp",
                              Figure::cpu ("Engine" + suffix), Figure::cpu ("SmoothedGainRamp" + suffix),
                              "ns/frame", 1.0, blockSize == 512 ? 2.0 : 0.0, realTimeNote });
        }

        for (const auto blockSize : blockSizes)
        {
            const auto suffix = "/" + std::to_string (blockSize);
            rows.push_back ({ "engine, block " + std::to_string (blockSize) + ", vs copying it",
                              Figure::cpu ("Engine" + suffix), Figure::cpu ("CopyBlock" + suffix),
                              "ns/frame", 1.0, 0.0, realTimeNote });
        }

        for (const auto blockSize : blockSizes)
        {
            // 512 is the reference of these rows and would only be compared with itself.
            if (blockSize == 512)
                continue;
            const auto size = std::to_string (blockSize);
            // Work done once per call is spread over 512 frames in the baseline but falls on a
            // single frame at block size 1, the one size given a goal here, 8.0.
            rows.push_back ({ "engine per frame, block " + size + " vs 512",
                              Figure::cpu ("Engine/" + size), Figure::cpu ("Engine/512"),
                              "ns/frame", 1.0, blockSize == 1 ? 8.0 : 0.0 });
        }

        for (const auto blockSize : { 1, 4096 })
        {
            const auto size = std::to_string (blockSize);
            rows.push_back ({ "smoothed ramp per frame, block " + size + " vs 512",
                              Figure::cpu ("SmoothedGainRamp/" + size), Figure::cpu ("SmoothedGainRamp/512"),
                              "ns/frame", 1.0, 0.0 });
        }

        return rows;
    }
}

int main (int argc, char** argv)
{
    registerAll();
    // table() is evaluated before the benchmarks run, so its rows refer to results by name and
    // hold no measurements yet.
    return bench::runAndPrintTable (argc, argv, "Audio path: 48 kHz, stereo, 120 bpm, mix 100 (CPU time per sample frame)", table());
}
