/*
 * Gives two reference costs to set beside the engine's: a plain copy of a block, and a gain
 * smoother that gets a new target on every sample. The smoother's state lives on between calls of
 * process, so successive blocks carry on the same walk.
 */
#include "Baselines.h"

namespace bench
{
    void copyBlock (const juce::AudioBuffer<float>& from, juce::AudioBuffer<float>& to) noexcept
    {
        // The smaller of both sizes keeps the copy inside either buffer; what lies beyond it in
        // the destination stays as it was.
        const auto numSamples = std::min (from.getNumSamples(), to.getNumSamples());
        const auto numChannels = std::min (from.getNumChannels(), to.getNumChannels());

        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::copy (to.getWritePointer (channel), from.getReadPointer (channel), numSamples);
    }

    SmoothedGainRamp::SmoothedGainRamp (double sampleRate)
    {
        gain.reset (sampleRate, 0.005);
        gain.setCurrentAndTargetValue (1.0f);
    }

    void SmoothedGainRamp::process (juce::AudioBuffer<float>& buffer) noexcept
    {
        constexpr float targetStep = 1.0e-4f;
        const auto numSamples = buffer.getNumSamples();
        const auto numChannels = buffer.getNumChannels();
        auto* const* channels = buffer.getArrayOfWritePointers();

        for (int i = 0; i < numSamples; ++i)
        {
            // About 5000 steps lead from 1 to 0.5, then the walk starts over, so consecutive
            // targets always differ.
            target = target > 0.5f ? target - targetStep : 1.0f;
            gain.setTargetValue (target);
            const auto g = gain.getNextValue();

            for (int channel = 0; channel < numChannels; ++channel)
                channels[channel][i] *= g;
        }
    }
}
