#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The least the framework lets a per-sample gain cost, measured beside the
// engine in the same program.
namespace bench
{
    // The memory floor: the block copied from where the host keeps it.
    void copyBlock (const juce::AudioBuffer<float>& from, juce::AudioBuffer<float>& to) noexcept;

    // The framework's linear gain smoother applied per sample to every channel,
    // with a new target on every sample, as the engine's smoother sees it while
    // the envelope moves.
    class SmoothedGainRamp final
    {
    public:
        explicit SmoothedGainRamp (double sampleRate);

        void process (juce::AudioBuffer<float>& buffer) noexcept;

    private:
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
        float target = 1.0f;  // linear gain, walks down from 1 and starts over
    };
}
