#pragma once

// An independent model of what the ducker must do to the audio, written from the
// behaviour it promises rather than from the plug-in's code:
//  - beats are found exactly: positions are compared as exact fractions, with
//    128-bit integers, so a beat that lands on a sample is never lost to rounding;
//  - the envelope, the depth curve and the phase use the single-precision
//    arithmetic the sound is defined by;
//  - the gain smoother is a plain linear ramp that restarts on every new target.
// It knows nothing of JUCE.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace reference
{
    // What a host reports at the start of a block.
    struct HostTransport
    {
        std::optional<double> bpm;
        std::optional<double> ppq;
        bool playing = false;
    };

    inline float envelope (float p)
    {
        const float pi = 3.1415927f;
        if (p < 0.02f)
            return 0.5f * (1.0f - std::cos ((p / 0.02f) * pi));
        if (p < 0.06f)
            return 1.0f;
        return std::exp ((((p - 0.02f) - 0.04f) / 0.94f) * -5.5f);
    }

    inline float depthForMix (float mix)
    {
        return std::pow (std::min (std::max (mix / 100.0f, 0.0f), 1.0f), 0.7f);
    }

    // A linear ramp of `steps` steps towards the latest target; a new target
    // starts a new ramp from wherever the value stands.
    struct LinearRamp
    {
        int steps = 0;
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int countdown = 0;

        static bool sameTarget (float a, float b)
        {
            if (! std::isfinite (a) || ! std::isfinite (b))
                return a == b;
            const auto diff = std::abs (a - b);
            return diff <= std::numeric_limits<float>::min()
                || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
        }

        void setTarget (float t)
        {
            if (sameTarget (t, target))
                return;
            if (steps <= 0)
            {
                current = target = t;
                countdown = 0;
                return;
            }
            target = t;
            countdown = steps;
            step = (target - current) / (float) steps;
        }

        float next()
        {
            if (countdown == 0)
                return target;
            --countdown;
            current = countdown > 0 ? current + step : target;
            return current;
        }
    };

    struct BlockResult
    {
        std::vector<float> gains;     // applied gain, per sample
        std::vector<int> beats;       // sample indices where a beat began
        float publishedPhase = 1.0f;
        float publishedReduction = 0.0f;
    };

    class Ducker
    {
    public:
        void prepare (int sampleRateHz)
        {
            rate = sampleRateHz;
            phase = 1.0f;
            ramp = {};
            ramp.steps = (int) std::floor (0.005 * rate);
            ramp.current = ramp.target = 1.0f;
        }

        // transport: nothing when the host has no play head or no position info.
        BlockResult process (int numSamples, float mix, std::optional<HostTransport> transport)
        {
            double tempo = 120.0;
            std::optional<double> ppq;
            bool playing = false;

            if (transport)
            {
                if (transport->bpm && std::isfinite (*transport->bpm))
                    tempo = *transport->bpm;
                if (transport->ppq && std::isfinite (*transport->ppq))
                    ppq = transport->ppq;
                playing = transport->playing;
            }

            tempo = std::min (std::max (tempo, 20.0), 400.0);
            assert (tempo == std::floor (tempo) && "the exact beat model takes whole tempos");

            BlockResult result;
            result.gains.resize ((size_t) numSamples);

            const float depth = depthForMix (mix);
            const float increment = (float) (tempo / ((double) rate * 60.0));
            const bool synced = playing && ppq.has_value();

            for (int i = 0; i < numSamples; ++i)
            {
                if (synced && beatBeginsAt (*ppq, (std::int64_t) tempo, i))
                {
                    phase = 0.0f;
                    result.beats.push_back (i);
                }

                if (phase < 1.0f)
                    phase = std::min (phase + increment, 1.0f);

                // One fused multiply-add, as the sound is defined: where the envelope
                // flattens, the last bit decides whether the target moved at all,
                // and so whether the 5 ms ramp starts again.
                const float target = std::min (std::max (std::fma (-depth, envelope (phase), 1.0f), 0.0f), 1.0f);
                ramp.setTarget (target);
                const float gain = std::min (std::max (ramp.next(), 0.0f), 1.0f);

                result.gains[(size_t) i] = gain;
                result.publishedReduction = std::max (result.publishedReduction, 1.0f - gain);
            }

            result.publishedPhase = phase;
            return result;
        }

        float currentPhase() const { return phase; }

    private:
        __extension__ typedef __int128 Int;

        static Int floorDiv (Int a, Int b)
        {
            const Int q = a / b;
            return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
        }

        // True when a whole number lies in (position of sample i - 1, position of sample i],
        // with position of sample i = ppq + i * tempo / (60 * rate), all exact.
        bool beatBeginsAt (double ppq, std::int64_t tempo, int i) const
        {
            int exponent = 0;
            const double mantissa = std::frexp (ppq, &exponent);           // ppq = mantissa * 2^exponent
            const auto scaledMantissa = (Int) std::ldexp (mantissa, 53);   // exact integer
            int shift = 53 - exponent;                                     // ppq = scaledMantissa / 2^shift
            Int numeratorOfPpq = scaledMantissa;
            if (shift < 0)
            {
                numeratorOfPpq = scaledMantissa * ((Int) 1 << -shift);
                shift = 0;
            }

            const Int denominator = ((Int) 1 << shift) * (Int) 60 * (Int) rate;
            const Int start = numeratorOfPpq * (Int) 60 * (Int) rate;
            const Int perSample = (Int) tempo * ((Int) 1 << shift);

            // The song's beats are the whole quarter notes from 0 on; a count-in
            // before it has none.
            const Int now = start + perSample * i;
            const Int before = start + perSample * (i - 1);
            const Int wholeNow = floorDiv (now, denominator);
            return wholeNow >= 0 && wholeNow > floorDiv (before, denominator);
        }

        int rate = 44100;
        float phase = 1.0f;
        LinearRamp ramp;
    };
}
