#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The shape of one duck, shared by the audio engine and the editor's graph so
// that what you see is what you hear. Pure single-precision functions, no
// framework dependency.
namespace lumodrave
{
    namespace envelope
    {
        constexpr float attackEnd    = 0.02f;  // fraction of a beat: half-cosine fall ends
        constexpr float holdLength   = 0.04f;  // fraction of a beat held at full depth
        constexpr float holdEnd      = attackEnd + holdLength;  // exactly the float 0.06f
        constexpr float releaseSpan  = 1.0f - holdEnd;          // the rest of the beat, exactly 0.94f
        constexpr float releaseSlope = -5.5f;  // e-folds over the release
        constexpr float pi           = 3.14159265358979f;
    }

    // e^x for the release's exponents (-5.5 to 0; good from -87 to 0), within
    // one unit in the last place of the C library's expf. Ours, in plain
    // arithmetic without branches or calls, so that the compiler can work out
    // a run of samples several at a time with the vector instructions every
    // x86-64 (and arm64) CPU has.
    inline float releaseExp (float x) noexcept
    {
        constexpr float log2e = 1.44269504088896341f;
        constexpr float ln2High = 0.693359375f;     // ln 2 in two parts: n x ln2High is exact
        constexpr float ln2Low = -2.12194440e-4f;
        constexpr float roundingShift = 12582912.0f; // 1.5 x 2^23: adding it rounds to a whole number

        // x = n ln 2 + r with n whole and |r| <= ln 2 / 2, so e^x = 2^n e^r.
        const auto n = (x * log2e + roundingShift) - roundingShift;
        const auto r = (x - n * ln2High) - n * ln2Low;

        // e^r by its Taylor series to r^7: the first term left out is below 1e-8.
        auto tail = 1.0f / 5040.0f;
        tail = tail * r + 1.0f / 720.0f;
        tail = tail * r + 1.0f / 120.0f;
        tail = tail * r + 1.0f / 24.0f;
        tail = tail * r + 1.0f / 6.0f;
        tail = tail * r + 0.5f;
        const auto expR = 1.0f + (r + (r * r) * tail);

        // 2^n, built from its exponent bits.
        const auto exponentBits = static_cast<std::int32_t> ((static_cast<std::int32_t> (n) + 127) * (1 << 23));
        float twoToTheN;
        std::memcpy (&twoToTheN, &exponentBits, sizeof (twoToTheN));

        return expR * twoToTheN;
    }

    // The release's exponent at a phase of the beat, in the order of operations
    // the sound is defined by. (phase - attackEnd) - holdLength is not
    // phase - holdEnd: the two differ in the last bit for over a third of the
    // phases of the release, and the reference model takes the two steps, so
    // leave it unsimplified.
    inline float releaseExponent (float phase) noexcept
    {
        using namespace envelope;
        return releaseSlope * (((phase - attackEnd) - holdLength) / releaseSpan);
    }

    // Amount of ducking at a phase of the beat (0..1): 0 = none, 1 = full.
    // Rises along half a cosine, holds at 1, then decays exponentially;
    // it never quite reaches 0 again (exp (-5.5) at the end of the beat).
    inline float duckingEnvelope (float phase) noexcept
    {
        using namespace envelope;

        if (phase < attackEnd)
            return 0.5f * (1.0f - std::cos (pi * (phase / attackEnd)));

        if (phase < holdEnd)
            return 1.0f;

        return releaseExp (releaseExponent (phase));
    }

    // One sample on: the phase grows by one sample's share of a beat and stops
    // at exactly 1, at rest (where 1 + increment is limited back to 1).
    inline float advancePhase (float phase, float increment) noexcept
    {
        const auto next = phase + increment;
        return next < 1.0f ? next : 1.0f;
    }

    struct EnvelopeRun
    {
        int length;  // samples written
        bool flat;   // the same value on every one of them (the hold, or rest)
    };

    // The envelope of consecutive samples, as duckingEnvelope gives it sample by
    // sample: advances `phase` once per sample, writing the envelope at each
    // advanced phase to `out`, for up to `maxLength` (at least 1) samples. A run
    // ends early where the envelope changes segment, so that it is either flat
    // or moving. In the release, which is most of every beat, the phases are
    // found one after the other and their exponentials then all together.
    inline EnvelopeRun traceEnvelope (float& phase, float increment, float* out, int maxLength) noexcept
    {
        using namespace envelope;

        if (phase >= 1.0f)
        {
            std::fill (out, out + maxLength, duckingEnvelope (1.0f));
            return { maxLength, true };
        }

        auto next = advancePhase (phase, increment);

        if (next >= holdEnd)
        {
            // The release runs on into rest, where the phase stays at 1: the same
            // formula gives the resting value there.
            auto releasePhase = phase;

            for (int i = 0; i < maxLength; ++i)
                out[i] = releasePhase = advancePhase (releasePhase, increment);

            for (int i = 0; i < maxLength; ++i)
                out[i] = releaseExp (releaseExponent (out[i]));

            phase = releasePhase;
            return { maxLength, false };
        }

        // The attack or the hold, up to the end of the segment.
        const auto inHold = next >= attackEnd;
        const auto segmentEnd = inHold ? holdEnd : attackEnd;
        int length = 0;

        while (length < maxLength && next < segmentEnd)
        {
            phase = next;
            out[length++] = duckingEnvelope (phase);
            next = advancePhase (phase, increment);
        }

        return { length, inHold };
    }

    // The target gain for a depth and an envelope value, both 0..1 (and so the
    // gain): 1 - depth x envelope, rounded once, as a fused multiply-add rounds
    // it. Where the envelope flattens, that last bit decides whether the
    // smoother's target moves at all. No FMA instruction is assumed (the
    // library's fmaf would be a call per sample), so the sum is formed in double
    // precision, where the product of two floats is exact. A product of 1/2 or
    // more leaves a sum that double holds exactly, rounded once to float. A
    // smaller product leaves a sum in (1/2, 1], where the floats are the
    // multiples of 2^-24 but double may have had to round the sum (onto a tie,
    // even, which a second rounding would then break the wrong way): there the
    // product is rounded to a multiple of 2^-24 first, ties to even as the sum's
    // last bit would be, and 1 minus that is exact and the float sought.
    inline float targetGain (float depth, float duck) noexcept
    {
        const auto product = static_cast<double> (depth) * static_cast<double> (duck);
        const auto shift = product < 0.5 ? 0x1.8p28 : 0.0;  // adding 1.5 x 2^28 rounds to a multiple of 2^-24
        return static_cast<float> (1.0 - ((product + shift) - shift));
    }

    // Depth of the duck for a "mix" setting in percent (0..100). The 0.7 power
    // makes small settings count more. A value that is not a number ducks not at all.
    inline float duckingDepth (float mixPercent) noexcept
    {
        const auto quotient = mixPercent / 100.0f;
        const auto proportion = quotient > 0.0f ? std::min (quotient, 1.0f) : 0.0f;
        return std::pow (proportion, 0.7f);
    }
}
