#pragma once

#include <algorithm>
#include <cmath>

namespace lumodrave
{
    // Where the beats of a block begin. A beat begins at sample i when a whole
    // quarter note of 0 or more lies in (position of sample i - 1, position of
    // sample i], each position one fused multiply-add from the block's first:
    // position + i x beatsPerSample. Both ends are computed alike, so a beat
    // that lands exactly on a sample fires there and only there. A count-in
    // before the song's start (negative positions) has no beats, and the song's
    // first beat, at 0, fires in whichever block reaches it.
    //
    // The positions, and so their whole parts, only grow with i: the beat after
    // a sample is the first later sample whose whole part is greater, and a few
    // positions find it without testing every sample in between. What is found
    // is what testing every sample would find, to the last bit.
    class BeatFinder
    {
    public:
        // A block that is not synced (stopped, or no position) has no beats.
        BeatFinder (bool synced, double firstPosition, double beatsPerSample, int numSamples) noexcept
            : start (firstPosition),
              step (beatsPerSample),
              end (numSamples),
              // An increment that is not finite (a sample rate so small that it
              // flushes to zero) leaves no positions to compare.
              hasBeats (synced && std::isfinite (firstPosition) && std::isfinite (beatsPerSample))
        {
            if (hasBeats && start < 0.0)
                firstAtOrAfterZero = firstSampleNotBelowZero();
        }

        // The first sample where a beat begins; the block's length when none does.
        int first() const noexcept { return firstFrom (firstAtOrAfterZero); }

        // The first sample at or after `from` where a beat begins, for a `from`
        // after a beat already found (the song's beats lie beyond it); the
        // block's length when none does.
        int firstFrom (int from) const noexcept
        {
            if (! hasBeats || from >= end)
                return end;

            const auto wholeBefore = std::floor (positionOf (from - 1));
            const auto reaches = [&] (int sample) { return std::floor (positionOf (sample)) > wholeBefore; };

            // Most blocks hold no beat: their last sample tells.
            if (! reaches (end - 1))
                return end;

            // The beat is the first sample in [low, high] that reaches the next
            // whole beat. Where it should fall, and its neighbour across, settle
            // it unless rounding moved it further; halving the range does then.
            int low = from, high = end - 1;

            const auto narrow = [&] (int sample)
            {
                if (reaches (sample))
                    high = sample;
                else
                    low = sample + 1;
            };

            if (low < high)
            {
                const auto estimate = std::ceil ((wholeBefore + 1.0 - start) / step);
                const auto guess = static_cast<int> (std::clamp (estimate, (double) low, (double) (high - 1)));
                narrow (guess);

                if (low < high)
                    narrow (high == guess ? guess - 1 : guess + 1);
            }

            while (low < high)
                narrow (low + (high - low) / 2);

            return low;
        }

    private:
        // The first sample whose position is 0 or more (the block's length when
        // none is): where the arithmetic puts it, then a step or two either way
        // for the rounding of the product and the sum.
        int firstSampleNotBelowZero() const noexcept
        {
            const auto estimate = std::ceil (-start / step);
            auto sample = static_cast<int> (std::clamp (std::isnan (estimate) ? (double) end : estimate, 0.0, (double) end));

            while (sample > 0 && positionOf (sample - 1) >= 0.0)
                --sample;
            while (sample < end && positionOf (sample) < 0.0)
                ++sample;

            return sample;
        }

        // One fused multiply-add, rounded once: where first + i x step is exactly
        // a whole beat, this gives exactly that whole number. A product and a sum
        // rounded one after the other can land just below it and move the beat a
        // sample later, so this must not be split in two.
        double positionOf (int sample) const noexcept { return std::fma (static_cast<double> (sample), step, start); }

        double start, step;
        int end;
        bool hasBeats;
        int firstAtOrAfterZero = 0;
    };
}
