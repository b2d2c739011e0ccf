#pragma once

// The engine's own rules applied the plain way, one sample at a time: the beat
// test on every sample, the envelope's shared definition sample by sample, the
// target as the library's fused multiply-add, and the framework's smoother
// given its target on every sample. The processor works on runs of samples
// (beats found by search, flat stretches of the envelope set once, the
// release's exponentials together); this is what it must give, bit for bit.
// Where the reference model (ReferenceDucker.h) checks what the host hears,
// within its tolerance, this checks the last bit of the faster path.

#include "DuckingEnvelope.h"
#include "ReferenceDucker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace plain
{
    // What a block gives: the same record the reference model keeps.
    using Block = reference::BlockResult;

    class SampleBySampleEngine
    {
    public:
        // The rate as the processor takes it (already made usable).
        void prepare (double sampleRateToUse)
        {
            sampleRate = sampleRateToUse;
            phase = 1.0f;
            smoother.reset (sampleRate, 0.005);
            smoother.setCurrentAndTargetValue (1.0f);
        }

        // transport: nothing when the host has no play head or no position.
        Block process (int numSamples, float mix, const std::optional<reference::HostTransport>& transport)
        {
            juce::ScopedNoDenormals noDenormals;  // as the processor runs

            // What the processor makes of the host's answer.
            auto tempo = 120.0, position = 0.0;
            auto playing = false, hasPosition = false;

            if (transport)
            {
                if (transport->bpm && std::isfinite (*transport->bpm))
                    tempo = *transport->bpm;
                if (transport->ppq && std::isfinite (*transport->ppq))
                {
                    position = *transport->ppq;
                    hasPosition = true;
                }
                playing = transport->playing;
            }

            tempo = std::clamp (tempo, 20.0, 400.0);

            Block result;
            result.gains.resize ((size_t) std::max (numSamples, 0));

            const auto depth = lumodrave::duckingDepth (mix);
            const auto beatsPerSample = tempo / (sampleRate * 60.0);
            const auto increment = static_cast<float> (beatsPerSample);
            const auto synced = playing && hasPosition;

            for (int i = 0; i < numSamples; ++i)
            {
                if (synced)
                {
                    const auto now = std::fma (static_cast<double> (i), beatsPerSample, position);
                    const auto before = std::fma (static_cast<double> (i - 1), beatsPerSample, position);

                    // The song's beats, from 0 on: a count-in has none.
                    if (std::floor (now) >= 0.0 && std::floor (now) > std::floor (before))
                    {
                        phase = 0.0f;
                        result.beats.push_back (i);
                    }
                }

                if (phase < 1.0f)
                    phase = std::min (phase + increment, 1.0f);

                const auto target = juce::jlimit (0.0f, 1.0f, std::fma (-depth, lumodrave::duckingEnvelope (phase), 1.0f));
                smoother.setTargetValue (target);
                const auto gain = juce::jlimit (0.0f, 1.0f, smoother.getNextValue());

                result.gains[(size_t) i] = gain;
                result.publishedReduction = std::max (result.publishedReduction, 1.0f - gain);
            }

            result.publishedPhase = phase;
            return result;
        }

    private:
        double sampleRate = 44100.0;
        float phase = 1.0f;
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoother;
    };
}
