#pragma once

#include <algorithm>
#include <cmath>

// The shape of one duck, shared by the audio engine and the editor's graph so
// that what you see is what you hear. Pure single-precision functions, no
// framework dependency.
namespace lumodrave
{
    namespace envelope
    {
        constexpr float attackEnd    = 0.02f;  // fraction of a beat: half-cosine fall ends
        constexpr float holdLength   = 0.04f;  // fraction of a beat held at full depth
        constexpr float holdEnd      = 0.06f;  // attackEnd + holdLength
        constexpr float releaseSpan  = 0.94f;  // the rest of the beat
        constexpr float releaseSlope = -5.5f;  // e-folds over the release
        constexpr float pi           = 3.14159265358979f;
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

        return std::exp (releaseSlope * (((phase - attackEnd) - holdLength) / releaseSpan));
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
