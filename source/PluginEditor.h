#pragma once

#include "PluginProcessor.h"

// Placeholder window until the real editor lands.
class LumoDraveAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit LumoDraveAudioProcessorEditor (LumoDraveAudioProcessor& p)
        : AudioProcessorEditor (p)
    {
        setSize (500, 270);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};
