#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{
    // The play head the plug-in asks during each block; the renderer sets its
    // answer before the block, as a host's engine does.
    class TransportPlayHead final : public juce::AudioPlayHead
    {
    public:
        TransportPlayHead() = default;

        void setPosition (const PositionInfo& info) { position = info; }

        juce::Optional<PositionInfo> getPosition() const override { return position; }

    private:
        PositionInfo position;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportPlayHead)
    };
}
