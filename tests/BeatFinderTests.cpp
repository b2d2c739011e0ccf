#include "BeatFinder.h"
#include "helpers/SeededDice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // The rule itself, tested on every sample: a beat begins at sample i when
    // the whole part of its position exceeds that of the sample before and is
    // not negative (a count-in has no beats).
    std::vector<int> testingEverySample (bool synced, double position, double step, int numSamples)
    {
        std::vector<int> beats;
        if (! synced)
            return beats;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto whole = std::floor (std::fma ((double) i, step, position));
            if (whole >= 0.0 && whole > std::floor (std::fma ((double) (i - 1), step, position)))
                beats.push_back (i);
        }

        return beats;
    }

    std::vector<int> found (bool synced, double position, double step, int numSamples)
    {
        const lumodrave::BeatFinder finder { synced, position, step, numSamples };
        std::vector<int> beats;

        for (auto beat = finder.first(); beat < numSamples; beat = finder.firstFrom (beat + 1))
            beats.push_back (beat);

        return beats;
    }

    struct Case
    {
        const char* name;
        double position, step;
        int numSamples;
        bool synced = true;
    };
}

TEST (BeatFinder, FindsWhatTestingEverySampleFinds)
{
    const auto perSample120At48k = 120.0 / (48000.0 * 60.0);
    const auto infinity = std::numeric_limits<double>::infinity();

    const Case cases[] {
        { "from 0, a beat every 24000 samples", 0.0, perSample120At48k, 72001 },
        { "a block starting on a beat", 4.0, perSample120At48k, 3 },
        { "a block starting just below a beat", std::nextafter (5.0, 0.0), perSample120At48k, 10 },
        { "a beat in the middle", 0.9999, perSample120At48k, 4800 },
        { "a beat on the last sample", 1.0 - 4095 * perSample120At48k, perSample120At48k, 4096 },
        { "a beat one past the last sample", 1.0 - 4096 * perSample120At48k, perSample120At48k, 4096 },
        { "a block of one sample on a beat", 7.0, perSample120At48k, 1 },
        { "a block of one sample off the beat", 7.5, perSample120At48k, 1 },
        { "every sample, increment above 1", 0.5, 400.0 / 60.0, 64 },
        { "every sample, increment exactly 1", 0.0, 1.0, 10 },
        { "every other sample", 0.25, 0.5, 9 },
        { "thirds", 0.0, 1.0 / 3.0, 100 },
        { "20 bpm at 10 MHz", 7.9999999, 20.0 / (10.0e6 * 60.0), 8192 },
        { "positions too large to move", 0x1p52, perSample120At48k, 1000 },
        { "large positions", 1.0e15 + 0.5, 1.0e-3, 4096 },
        { "the largest positions", 1.0e300, 1.0, 16 },
        { "a count-in of two beats, then the song", -2.0, perSample120At48k, 96001 },
        { "a count-in reaching the song's first beat mid-block", -0.01, perSample120At48k, 4096 },
        { "a count-in reaching 0 on the block's last sample", -4095 * perSample120At48k, perSample120At48k, 4096 },
        { "a count-in ending one past the block", -4096 * perSample120At48k, perSample120At48k, 4096 },
        { "a count-in with a beat every sample", -5.5, 1.0, 10 },
        { "far before the song", -1.0e12, perSample120At48k, 4096 },
        { "not synced", 0.0, perSample120At48k, 72001, false },
        { "an increment that is not finite", 0.0, infinity, 16 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (found (c.synced, c.position, c.step, c.numSamples), testingEverySample (c.synced, c.position, c.step, c.numSamples)) << c.name;
}

TEST (BeatFinder, FindsWhatTestingEverySampleFindsForRandomHosts)
{
    // Half of the positions put a whole beat exactly on a sample of the block,
    // as far as the position's rounding lets them: there the last bit decides.
    SeededDice dice (15);

    for (int n = 0; n < 3000; ++n)
    {
        const auto tempo = (double) dice.between (20, 400);
        const auto rate = dice.chance (0.8) ? dice.pick (std::vector<int> { 8000, 22050, 44100, 48000, 96000, 192000, 384000 })
                                            : dice.between (1, 384000);
        const auto step = tempo / ((double) rate * 60.0);
        const auto numSamples = dice.chance (0.2) ? dice.between (1, 4) : dice.between (1, 8192);
        const auto whole = (double) dice.between (-3, 100000);

        const auto position = dice.chance (0.5) ? whole - dice.between (0, numSamples) * step
                                                : whole + dice.unit();

        ASSERT_EQ (found (true, position, step, numSamples), testingEverySample (true, position, step, numSamples))
            << "position " << position << ", step " << step << ", " << numSamples << " samples";
    }
}

// The song's first beat after a count-in fires in the block that reaches it,
// wherever the block starts: 256 samples after an eighth of a beat before it,
// at 1/2048 beat a sample (both exact in binary).
TEST (BeatFinder, TheSongsFirstBeatFiresInTheBlockThatReachesIt)
{
    const auto beats = found (true, -0.125, 1.0 / 2048.0, 4096);
    ASSERT_FALSE (beats.empty());
    EXPECT_EQ (beats.front(), 256);
    EXPECT_EQ (beats.size(), 2u);  // and the next at 2304
}
