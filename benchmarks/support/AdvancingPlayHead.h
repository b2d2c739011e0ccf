#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace bench
{
    // A host's transport playing at a steady tempo: the position moves on by
    // each block the host has processed.
    class AdvancingPlayHead final : public juce::AudioPlayHead
    {
    public:
        AdvancingPlayHead (double beatsPerMinute, double sampleRate)
            : bpm (beatsPerMinute), beatsPerSample (beatsPerMinute / (60.0 * sampleRate)) {}

        void advance (int numSamples) noexcept { quarterNotes += numSamples * beatsPerSample; }

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setPpqPosition (quarterNotes);
            info.setIsPlaying (true);
            return info;
        }

    private:
        double bpm, beatsPerSample;
        double quarterNotes = 0.0;
    };
}
