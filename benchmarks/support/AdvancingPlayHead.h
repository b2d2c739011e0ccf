#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace bench
{
    // A host's transport at a steady tempo: while it plays, the position moves
    // on by each block the host has processed; stopped, it stands still.
    class AdvancingPlayHead final : public juce::AudioPlayHead
    {
    public:
        AdvancingPlayHead (double beatsPerMinute, double sampleRate, bool isPlaying = true)
            : bpm (beatsPerMinute), beatsPerSample (beatsPerMinute / (60.0 * sampleRate)), playing (isPlaying) {}

        void advance (int numSamples) noexcept
        {
            if (playing)
                quarterNotes += numSamples * beatsPerSample;
        }

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setPpqPosition (quarterNotes);
            info.setIsPlaying (playing);
            return info;
        }

    private:
        double bpm, beatsPerSample;
        bool playing;
        double quarterNotes = 0.0;
    };
}
