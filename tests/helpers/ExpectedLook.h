#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the window must look like at its fixed 500 by 270 size, written down
// from the design rather than taken from the editor's code.
namespace expected
{
    namespace colour
    {
        const juce::Colour background { 0xff141920 };
        const juce::Colour panel      { 0xff1c2330 };
        const juce::Colour outline    { 0xff253045 };
        const juce::Colour accent     { 0xff00c8ff };
        const juce::Colour text       { 0xffd8e2f0 };
        const juce::Colour textDim    { 0xff7a8fa8 };
        const juce::Colour track      { 0xff1a2232 };
        const juce::Colour rim        { 0xff2a3a50 };
        const juce::Colour meterGreen { 0xff2adf80 };
        const juce::Colour meterBlue  { 0xff00aaff };
    }

    constexpr int width = 500, height = 270;

    const juce::Rectangle<int> knob { 56, 74, 110, 110 };
    const juce::Rectangle<int> captionBox { 61, 192, 100, 16 };
    const juce::Rectangle<int> valueBox { 61, 209, 100, 18 };

    // The envelope graph's frame and, 14 pixels inside it, the plot.
    const juce::Rectangle<float> graph { 223.92f, 74.0f, 260.08f, 150.0f };
    const juce::Rectangle<float> plot { 237.92f, 88.0f, 232.08f, 122.0f };

    // The gain-reduction bar's track.
    const juce::Rectangle<float> grBar { 52.0f, 242.0f, 420.0f, 8.0f };

    // The editor's one typeface, asked for by name as the editor does; on a
    // machine without it the same font matching picks the same stand-in.
    inline juce::Font font (float size, int style)
    {
        return juce::Font (juce::FontOptions ("Avenir Next", size, style));
    }
}
