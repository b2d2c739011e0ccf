#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// A play head whose answer the test sets before each block.
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    // Nothing: the host has no position to give for this block.
    void set (std::optional<double> bpm, std::optional<double> ppq, bool playing)
    {
        PositionInfo info;
        if (bpm) info.setBpm (*bpm);
        if (ppq) info.setPpqPosition (*ppq);
        info.setIsPlaying (playing);
        position = info;
    }

    void setNoPosition() { position.reset(); }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (position)
            return *position;
        return {};
    }

private:
    std::optional<PositionInfo> position;
};
