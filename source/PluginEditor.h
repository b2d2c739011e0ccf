#pragma once

#include "PluginProcessor.h"
#include "FlatLookAndFeel.h"

#include <memory>

// The plug-in's fixed 500 by 270 window: the "mix" knob as its one child, and
// everything else (panel, title, knob texts, envelope graph, gain-reduction bar)
// painted by the editor itself, refreshed 30 times a second from the engine's
// published phase and gain reduction.
class LumoDraveAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                            private juce::Timer
{
public:
    explicit LumoDraveAudioProcessorEditor (LumoDraveAudioProcessor& p);
    ~LumoDraveAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // One beat of the ducking envelope at full depth in the frame r, with a
    // marker at `phase` (fraction of a beat; 0.999 and above shows none).
    void drawCurve (juce::Graphics& g, juce::Rectangle<float> r, float phase);

    // The gain-reduction meter: the track r, filled from its left edge by
    // `amount` (0..1; anything else is clamped, and not-a-number shows nothing).
    void drawGRBar (juce::Graphics& g, juce::Rectangle<float> r, float amount);

private:
    void timerCallback() override;

    LumoDraveAudioProcessor& processorRef;
    std::unique_ptr<FlatLookAndFeel> flatLookAndFeel;
    juce::Slider mixSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> mixAttachment;

    float smoothedGainReduction = 0.0f;  // what the bar shows, 0..1
    float shownPhase = 1.0f;             // copy of the engine's phase; 1 hides the marker

    // Lets the tests drive the refresh timer by hand and read what it computed.
    friend struct EditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumoDraveAudioProcessorEditor)
};
