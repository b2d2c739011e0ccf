#pragma once

#include "PluginEditor.h"

// The editor's refresh timer, driven by hand: one call is one 30 Hz tick.
struct EditorTestAccess
{
    static void tick (LumoDraveAudioProcessorEditor& editor)                 { editor.timerCallback(); }
    static float smoothedGainReduction (const LumoDraveAudioProcessorEditor& e) { return e.smoothedGainReduction; }
    static float shownPhase (const LumoDraveAudioProcessorEditor& editor)    { return editor.shownPhase; }
    static juce::Slider& knob (LumoDraveAudioProcessorEditor& editor)        { return editor.mixSlider; }
};
