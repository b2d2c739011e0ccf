#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's look: the framework's dark scheme, with the rotary knob drawn as
// a dark two-tone disc with a faint gloss and a glowing pointer, and tooltips
// shrunk to nothing. Defined next to the palette it paints with, in PluginEditor.cpp.
class FlatLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    FlatLookAndFeel();
    ~FlatLookAndFeel() override;

    // Ignores every colour ID, the slider's and its own: the knob looks the same
    // whatever colours anyone sets.
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    // Always empty: a tooltip window using this look would show nothing.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlatLookAndFeel)
};
