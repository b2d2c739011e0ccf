#include "DuckingEnvelope.h"
#include "helpers/SeededDice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    // Distance in units in the last place between two positive floats.
    std::int32_t ulpsApart (float a, float b)
    {
        std::int32_t x, y;
        std::memcpy (&x, &a, sizeof (x));
        std::memcpy (&y, &b, sizeof (y));
        return std::abs (x - y);
    }
}

TEST (ReleaseExponential, WithinOneUnitInTheLastPlaceOfTheLibraryAtEveryPhaseOfTheRelease)
{
    std::int32_t worst = 0;
    long phases = 0;

    // Every float phase from the end of the hold to rest: 34 million of them.
    for (auto phase = lumodrave::envelope::holdEnd; phase <= 1.0f; phase = std::nextafter (phase, 2.0f), ++phases)
    {
        const auto x = lumodrave::releaseExponent (phase);
        worst = std::max (worst, ulpsApart (lumodrave::releaseExp (x), std::exp (x)));
    }

    EXPECT_LE (worst, 1);
    EXPECT_GT (phases, 30000000);

    // And as far down as it is meant to go, in steps of a ten-thousandth of the
    // way to 0.
    worst = 0;
    for (auto x = -87.0f; x < -1.0e-30f; x -= x * 1.0e-4f)
        worst = std::max (worst, ulpsApart (lumodrave::releaseExp (x), std::exp (x)));

    EXPECT_LE (worst, 1);
    EXPECT_EQ (lumodrave::releaseExp (0.0f), 1.0f);
}

TEST (TargetGain, RoundsOnceAsAFusedMultiplyAdd)
{
    const auto expectFused = [] (float depth, float duck)
    {
        const auto fused = std::fma (-depth, duck, 1.0f);
        EXPECT_EQ (lumodrave::targetGain (depth, duck), fused) << std::hexfloat << "depth " << depth << ", envelope " << duck;
    };

    // Products within 2^-54 of a tie between two floats near 1: the sum rounded
    // to double lands on the tie, and rounding it again picks the wrong float.
    expectFused (0x1.800006p-1f, 0x1.fffff8p-24f);
    expectFused (0x1.80000cp-1f, 0x1.fffffp-24f);
    expectFused (0x1.800048p-1f, 0x1.ffffap-24f);
    expectFused (0x1.000002p-1f, 0x1.fffffcp-25f);

    // The ends and the seams of the two ways: products of 0, 1/64, 1/2 and 1.
    for (const auto depth : { 0.0f, 1.0f, 0.5f, 0.25f, 0.015625f, 0.75f, 0x1.fffffep-1f })
        for (const auto duck : { 0.0f, 1.0f, 0.5f, 0.03125f, 0.0040868f, 0x1.fffffep-2f, 0x1.000002p-1f, 0x1p-149f, 0x1p-126f })
            expectFused (depth, duck);

    // Depths and envelope values as the engine meets them, and anywhere in 0..1.
    SeededDice dice (15);
    for (int n = 0; n < 1000000; ++n)
    {
        const auto depth = dice.chance (0.5) ? lumodrave::duckingDepth ((float) (dice.unit() * 100.0)) : (float) dice.unit();
        const auto duck = dice.chance (0.5) ? lumodrave::duckingEnvelope ((float) dice.unit()) : (float) std::ldexp (dice.unit(), -dice.between (0, 40));
        const auto fused = std::fma (-depth, duck, 1.0f);

        if (lumodrave::targetGain (depth, duck) != fused)
        {
            expectFused (depth, duck);
            return;
        }
    }
}
