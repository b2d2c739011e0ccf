#include "PluginEditor.h"
#include "DuckingEnvelope.h"

#include <cmath>

namespace
{
    // Every colour the editor paints with, besides white with an alpha of its own.
    namespace Palette
    {
        const juce::Colour background { 0xff141920 };  // window backdrop
        const juce::Colour panel      { 0xff1c2330 };  // framed panel; darkened behind the graph
        const juce::Colour outline    { 0xff253045 };  // one-pixel borders and the divider
        const juce::Colour accent     { 0xff00c8ff };  // "Drave", the curve, the knob's pointer
        const juce::Colour text       { 0xffd8e2f0 };  // the knob's value
        const juce::Colour textDim    { 0xff7a8fa8 };  // version line, captions
        const juce::Colour track      { 0xff1a2232 };  // empty meter track, knob face
        const juce::Colour rim        { 0xff2a3a50 };  // light end of the knob's rim
        const juce::Colour meterGreen { 0xff2adf80 };  // meter fill, left end
        const juce::Colour meterBlue  { 0xff00aaff };  // meter fill, right end
    }

    // The one typeface of the editor, asked for by name; where it is missing,
    // the framework's and the system's font matching pick a stand-in.
    // style: juce::Font::plain (0) or juce::Font::bold (1).
    juce::Font uiFont (float size, int style)
    {
        return juce::Font (juce::FontOptions ("Avenir Next", size, style));
    }

    // Shown in the header: the version the plug-in reports to hosts, so the two never disagree.
    const char* const versionLine = "v" JucePlugin_VersionString "  |  " JucePlugin_Manufacturer;

    // Where everything sits, worked out from the window's size in float pixels.
    struct EditorLayout
    {
        explicit EditorLayout (juce::Rectangle<int> bounds)
            : width ((float) bounds.getWidth()), height ((float) bounds.getHeight())
        {
        }

        const float width, height;

        const float panelWidth  = width - 24.0f;
        const float panelHeight = height - 24.0f;
        const float panelRight  = panelWidth + 12.0f;
        const float leftColumn  = 0.42f * panelWidth;

        static constexpr float contentTop = 74.0f;
        const float contentHeight = panelHeight + 12.0f - 8.0f - 8.0f - 18.0f - contentTop;
        const float barTop        = panelHeight + 12.0f - 8.0f - 8.0f;

        // The knob and its two text lines (40 pixels) are centred in the content row.
        const float knobSize    = 0.8f * leftColumn < contentHeight - 40.0f ? 0.8f * leftColumn
                                                                              : contentHeight - 40.0f;
        const float knobCentreX = 12.0f + 0.5f * leftColumn;
        const float knobTop     = contentTop + 0.5f * (contentHeight - (knobSize + 40.0f));
        const float knobCentreY = knobTop + 0.5f * knobSize;
        const float knobBottom  = knobCentreY + 0.5f * knobSize;

        juce::Rectangle<float> panel() const { return { 12.0f, 12.0f, panelWidth, panelHeight }; }

        juce::Rectangle<float> graph() const
        {
            const auto left = leftColumn + 12.0f + 12.0f;
            return { left, contentTop, (panelRight - left) - 4.0f, contentHeight };
        }

        juce::Rectangle<float> grBar() const { return { 52.0f, barTop, panelWidth - 56.0f, 8.0f }; }
    };

    // Full-depth gain of the duck at a phase of the beat: what the audio would get at mix 100.
    float fullDepthGain (float phase)
    {
        return 1.0f - lumodrave::duckingEnvelope (phase);
    }
}

//==============================================================================
FlatLookAndFeel::FlatLookAndFeel()
{
    setColourScheme (getDarkColourScheme());
}

FlatLookAndFeel::~FlatLookAndFeel() = default;

void FlatLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider&)
{
    const auto bx = (float) x + 4.0f;
    const auto by = (float) y + 4.0f;
    const auto bw = juce::jmax ((float) width - 8.0f, 0.0f);
    const auto bh = juce::jmax ((float) height - 8.0f, 0.0f);

    const auto fx = bx + 2.5f;
    const auto fy = by + 2.5f;
    const auto fw = juce::jmax (bw - 5.0f, 0.0f);
    const auto fh = juce::jmax (bh - 5.0f, 0.0f);

    const auto cx = bx + 0.5f * bw;
    const auto cy = by + 0.5f * bh;
    const auto radius = 0.5f * bw;

    // Angle 0 points straight up; angles grow clockwise because y grows downwards.
    // Limited to 0..1; not-a-number (never passed by a slider) draws as 0.
    const auto position = sliderPos > 0.0f ? juce::jmin (sliderPos, 1.0f) : 0.0f;
    const auto angle = rotaryStartAngle + position * (rotaryEndAngle - rotaryStartAngle);
    const auto sinA = std::sin (angle);
    const auto cosA = std::cos (angle);
    const juce::Point<float> inner { cx + 0.3f * radius * sinA, cy - 0.3f * radius * cosA };
    const juce::Point<float> outer { cx + (radius - 12.0f) * sinA, cy - (radius - 12.0f) * cosA };

    g.setGradientFill (juce::ColourGradient (Palette::rim.brighter (0.15f), bx, by,
                                             Palette::track.darker (0.3f), bx + bw, by + bh, false));
    g.fillEllipse (bx, by, bw, bh);

    g.setGradientFill (juce::ColourGradient (Palette::track.brighter (0.05f), fx, fy,
                                             Palette::track.darker (0.2f), fx + fw, fy + fh, false));
    g.fillEllipse (fx, fy, fw, fh);

    g.setColour (juce::Colours::white.withAlpha (0.04f));
    g.fillEllipse (fx, fy, fw, juce::jmax (0.45f * fh, 0.0f));

    // The pointer glows: wide faint strokes first, the opaque core last.
    const auto strokePointer = [&] (float strokeWidth, juce::Colour colour)
    {
        juce::Path pointer;
        pointer.startNewSubPath (inner);
        pointer.lineTo (outer);
        g.setColour (colour);
        g.strokePath (pointer, juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    };

    strokePointer (14.0f, Palette::accent.withAlpha (0.07f));
    strokePointer (8.0f,  Palette::accent.withAlpha (0.18f));
    strokePointer (4.5f,  Palette::accent.withAlpha (0.4f));
    strokePointer (3.0f,  Palette::accent);
}

juce::Rectangle<int> FlatLookAndFeel::getTooltipBounds (const juce::String&, juce::Point<int>, juce::Rectangle<int>)
{
    return {};
}

//==============================================================================
LumoDraveAudioProcessorEditor::LumoDraveAudioProcessorEditor (LumoDraveAudioProcessor& p)
    : AudioProcessorEditor (p), processorRef (p)
{
    flatLookAndFeel = std::make_unique<FlatLookAndFeel>();
    setLookAndFeel (flatLookAndFeel.get());

    mixSlider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    mixSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    addAndMakeVisible (mixSlider);

    mixAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processorRef.apvts, "mix", mixSlider);

    setSize (500, 270);
    startTimerHz (30);
}

LumoDraveAudioProcessorEditor::~LumoDraveAudioProcessorEditor()
{
    // Let go of the look-and-feel before the members go: the attachment, the
    // knob and then the look-and-feel itself are destroyed in that order.
    setLookAndFeel (nullptr);
}

void LumoDraveAudioProcessorEditor::resized()
{
    const EditorLayout layout { getLocalBounds() };
    const auto half = 0.5f * layout.knobSize;

    mixSlider.setBounds ((int) (layout.knobCentreX - half), (int) (layout.knobCentreY - half),
                         (int) layout.knobSize, (int) layout.knobSize);
}

void LumoDraveAudioProcessorEditor::timerCallback()
{
    // Rise fast (85 % of the gap per tick), fall slowly (10 % per tick).
    // A reading that is not a number is skipped, so the bar never sticks at NaN.
    const float target = processorRef.displayGainReduction.load();

    if (std::isfinite (target))
    {
        const float k = smoothedGainReduction < target ? 0.85f : 0.1f;
        smoothedGainReduction = smoothedGainReduction + k * (target - smoothedGainReduction);
    }

    shownPhase = processorRef.displayPhase.load();
    repaint();
}

void LumoDraveAudioProcessorEditor::paint (juce::Graphics& g)
{
    const EditorLayout layout { getLocalBounds() };

    g.setColour (Palette::background);
    g.fillRoundedRectangle (0.0f, 0.0f, layout.width, layout.height, 12.0f);

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (layout.panel(), 9.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (layout.panel(), 9.0f, 1.0f);

    // The title is one word in two colours: "Drave" starts where "Lumo" ends.
    const auto titleFont = uiFont (20.0f, juce::Font::bold);
    const auto wordWidth = [&titleFont] (const juce::String& word)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (titleFont, word, 0.0f, 0.0f);
        return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
    };
    const auto lumoWidth = wordWidth ("Lumo");
    const auto draveWidth = wordWidth ("Drave");

    g.setFont (titleFont);
    g.setColour (juce::Colours::white);
    g.drawText ("Lumo", 28, 26, lumoWidth + 4, 24, juce::Justification::centredLeft, true);
    g.setColour (Palette::accent);
    g.drawText ("Drave", 28 + lumoWidth, 26, draveWidth + 4, 24, juce::Justification::centredLeft, true);

    g.setColour (Palette::textDim);
    g.setFont (uiFont (11.0f, juce::Font::plain));
    g.drawText (versionLine, 28, 12, (int) (layout.panelRight - 16.0f - 28.0f), 52,
                juce::Justification::centredRight, true);

    g.setColour (Palette::outline);
    g.drawHorizontalLine (64, 28.0f, layout.panelRight - 16.0f);

    const auto textLeft = (int) (layout.knobCentreX - 50.0f);

    g.setColour (Palette::textDim);
    g.setFont (uiFont (11.5f, juce::Font::bold));
    g.drawText ("MIX", textLeft, (int) (layout.knobBottom + 8.0f), 100, 16, juce::Justification::centred, true);

    // Whole percent, halves away from zero (12.5 reads 13%).
    const auto percent = juce::String ((long long) std::llround (mixSlider.getValue())) + "%";
    g.setColour (Palette::text);
    g.setFont (uiFont (14.0f, juce::Font::plain));
    g.drawText (percent, textLeft, (int) (layout.knobBottom + 8.0f + 17.0f), 100, 18, juce::Justification::centred, true);

    drawCurve (g, layout.graph(), shownPhase);

    g.setColour (Palette::textDim);
    g.setFont (uiFont (10.0f, juce::Font::bold));
    g.drawText ("GR", 24, (int) (layout.barTop - 1.0f), 28, 10, juce::Justification::centredLeft, true);

    drawGRBar (g, layout.grBar(), smoothedGainReduction);
}

void LumoDraveAudioProcessorEditor::drawCurve (juce::Graphics& g, juce::Rectangle<float> r, float phase)
{
    g.setColour (Palette::panel.darker (0.15f));
    g.fillRoundedRectangle (r, 7.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (r, 7.0f, 1.0f);

    const auto plot = r.reduced (14.0f);
    const auto ix = plot.getX(), iy = plot.getY(), iw = plot.getWidth(), ih = plot.getHeight();

    // Time runs left to right; unity gain on the top edge, silence on the bottom.
    const auto pointAt = [&] (float t) { return juce::Point<float> { ix + iw * t, iy + ih * (1.0f - fullDepthGain (t)) }; };

    constexpr int segments = 256;
    juce::Path curve;
    curve.startNewSubPath (ix, iy);
    for (int i = 1; i <= segments; ++i)
        curve.lineTo (pointAt ((float) i / (float) segments));

    auto area = curve;
    area.lineTo (ix + iw, iy + ih);
    area.lineTo (ix, iy + ih);
    area.closeSubPath();

    g.setGradientFill (juce::ColourGradient (Palette::accent.withAlpha (0.13f), 0.0f, iy,
                                             Palette::accent.withAlpha (0.02f), 0.0f, iy + ih, false));
    g.fillPath (area);

    g.setColour (Palette::accent);
    g.strokePath (curve, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // At rest the engine's phase is 1, which shows no marker. The engine never
    // publishes a negative phase; if one came, it would sit on the beat's start.
    if (! (phase < 0.999f))
        return;

    const auto marker = pointAt (juce::jmax (phase, 0.0f));

    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawLine (marker.x, iy - 2.0f, marker.x, iy + ih + 2.0f, 1.2f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (marker.x - 4.0f, marker.y - 4.0f, 8.0f, 8.0f);
    g.setColour (Palette::accent);
    g.fillEllipse (marker.x - 2.5f, marker.y - 2.5f, 5.0f, 5.0f);
}

void LumoDraveAudioProcessorEditor::drawGRBar (juce::Graphics& g, juce::Rectangle<float> r, float amount)
{
    const auto a = amount < 0.0f ? 0.0f : (amount > 1.0f ? 1.0f : amount);
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    g.setColour (Palette::track);
    g.fillRoundedRectangle (r, 0.5f * h);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (r, 0.5f * h, 1.0f);

    // Not-a-number fails this test too and leaves the track empty.
    if (! (a > 0.005f))
        return;

    const auto fw = juce::jmax (w * a, 0.0f);

    // Both gradients span the filled part, so it always ends in meter blue.
    g.setGradientFill (juce::ColourGradient (Palette::meterGreen.withAlpha (0.18f), x, y,
                                             Palette::meterBlue.withAlpha (0.18f), x + fw, y, false));
    g.fillRoundedRectangle (x, y - 4.0f, fw, juce::jmax (h + 8.0f, 0.0f), h);

    g.setGradientFill (juce::ColourGradient (Palette::meterGreen, x, y, Palette::meterBlue, x + fw, y, false));
    g.fillRoundedRectangle (x, y, fw, h, 0.5f * h);

    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.fillRoundedRectangle (x, y, fw, juce::jmax (0.45f * h, 0.0f), 0.45f * h);
}
