#pragma once

// An independent model of the blocks a host plays through: the position walks on
// one sample at a time (in long double), at the tempo of the tempo map where it
// stands; reaching the loop's end it jumps back by the loop's length; and a block
// ends early where the loop jumps or the tempo changes. The renderer computes its
// blocks differently (segments, one product per block); both must agree.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace model
{
    struct Timeline
    {
        double sampleRate = 48000.0;
        double tempo = 120.0;
        double start = 0.0;
        bool playing = true;
        std::optional<std::pair<double, double>> loop;        // start, end (quarter notes)
        std::vector<std::pair<double, double>> tempoChanges;  // position, bpm
    };

    struct Block
    {
        std::int64_t firstSample;
        int length;
        double ppq;   // at the first sample
        double bpm;
    };

    inline double tempoAt (const Timeline& t, long double position)
    {
        // The last change at or before the position wins; for equal positions, the later one given.
        double bpm = t.tempo, bestPosition = -INFINITY;
        for (const auto& [at, value] : t.tempoChanges)
            if (at <= position && at >= bestPosition)
                bestPosition = at, bpm = value;
        return bpm;
    }

    struct HostBlocks
    {
        std::vector<Block> blocks;

        // The smallest distance, in samples, between a loop end or tempo change and
        // the nearest sample position. Where it is tiny, which sample starts the
        // new block hangs on the last bit of a rounded position: the model and the
        // renderer may then rightly differ, so test cases keep clear of that.
        double closestBoundary = INFINITY;
    };

    inline HostBlocks hostBlocks (const Timeline& t, std::int64_t totalSamples, int maximumBlock)
    {
        HostBlocks result;
        auto& blocks = result.blocks;
        long double position = t.start;
        double previousBpm = tempoAt (t, position);
        bool jumped = false;

        for (std::int64_t sample = 0; sample < totalSamples; ++sample)
        {
            const auto bpm = tempoAt (t, position);
            const bool startsBlock = blocks.empty() || jumped || bpm != previousBpm
                                     || blocks.back().length == maximumBlock;

            if (startsBlock)
                blocks.push_back ({ sample, 0, (double) position, bpm });

            ++blocks.back().length;
            previousBpm = bpm;
            jumped = false;

            if (! t.playing)
                continue;

            const auto perSample = (long double) bpm / (60.0L * (long double) t.sampleRate);
            auto next = position + perSample;

            const auto noteBoundary = [&] (long double boundary)
            {
                if (position < boundary && next >= boundary)
                    result.closestBoundary = std::min (result.closestBoundary,
                                                       (double) (std::min (boundary - position, next - boundary) / perSample));
            };

            for (const auto& change : t.tempoChanges)
                noteBoundary (change.first);

            if (t.loop)
            {
                noteBoundary (t.loop->second);

                if (position < t.loop->second && next >= t.loop->second)
                {
                    next = t.loop->first + (next - t.loop->second);
                    jumped = true;
                }
            }

            position = next;
        }

        return result;
    }

    // A whole beat that lies within `margin` samples of a sample of a block (or of
    // the sample before it), other than exactly on its first, described; empty if
    // there is none. At such a beat, which sample fires hangs on the last bit of
    // the rounded position.
    inline std::string firstAmbiguousBeat (const std::vector<Block>& blocks, double sampleRate, double margin = 1.0e-4)
    {
        for (const auto& b : blocks)
        {
            const auto perSample = b.bpm / (60.0 * sampleRate);
            for (auto beat = std::ceil (b.ppq - 2.0 * perSample); beat <= b.ppq + b.length * perSample; beat += 1.0)
            {
                const auto at = (beat - b.ppq) / perSample;  // in samples from the block's start
                if (at != 0.0 && std::abs (at - std::round (at)) < margin)
                    return "beat " + std::to_string (beat) + " at sample " + std::to_string ((double) b.firstSample + at);
            }
        }
        return {};
    }
}
