/*
 * Steers the editor by hand and checks what it holds or paints. Tests set the mix parameter, or
 * write a phase and a gain reduction straight into the processor's published values, and no test
 * here processes audio. Published values reach the picture in two steps: a timer tick copies them
 * into the editor, then a render paints the editor's copies, so a test must tick before it looks.
 * Colours, boxes and fonts to expect come from the expected namespace, and pictures are compared
 * pixel by pixel.
 */
#include "helpers/EditorFixture.h"
#include "helpers/EditorTestAccess.h"
#include "helpers/ExpectedLook.h"
#include "helpers/Pixels.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    namespace colour = expected::colour;

    struct EditorWindow : EditorFixture
    {
        // Reads the mix back from the processor, not from the knob, so a check on it also covers
        // the binding between the two.
        float mix() const { return mixOf (processor); }
    };

    // The knob's two text lines as they must read, drawn on the bare panel.
    juce::Image knobTexts (const juce::String& value)
    {
        // The picture has the window's full size, so one rectangle picks out the same pixels in it
        // and in a rendered window.
        return pixels::draw (expected::width, expected::height, [&] (juce::Graphics& g)
        {
            // The smooth edges of the letters blend with what lies under them, so the background
            // must be the panel colour before any text is drawn.
            g.fillAll (colour::panel);
            g.setColour (colour::textDim);
            g.setFont (expected::font (11.5f, juce::Font::bold));
            g.drawText ("MIX", expected::captionBox, juce::Justification::centred, true);
            g.setColour (colour::text);
            g.setFont (expected::font (14.0f, juce::Font::plain));
            g.drawText (value, expected::valueBox, juce::Justification::centred, true);
        });
    }

    // The panel between the knob and the "GR" row, left of the graph.
    const juce::Rectangle<int> underTheKnob { 14, 185, 205, 55 };

    ::testing::AssertionResult knobTextsRead (const juce::Image& window, const juce::String& value)
    {
        // The whole area is compared, not just the letters, so anything else painted there fails
        // too. Returning an assertion result lets a caller expect a mismatch as well as a match.
        const auto wanted = knobTexts (value);
        if (! pixels::sameIn (window, wanted, underTheKnob, 1))
            return ::testing::AssertionFailure() << "the texts under the knob do not read MIX / " << value;
        return ::testing::AssertionSuccess();
    }
}

TEST_F (EditorWindow, HasTheFixedSizeAndOneKnobChild)
{
    EXPECT_EQ (editor.getWidth(), expected::width);
    EXPECT_EQ (editor.getHeight(), expected::height);
    EXPECT_FALSE (editor.isResizable());
    // The corners stay transparent outside the rounded frame. A component marked opaque promises
    // to fill its whole area, which would be untrue here.
    EXPECT_FALSE (editor.isOpaque());

    // These two assertions stop the test at once, because the lines after them use child 0 and
    // then the cast pointer.
    ASSERT_EQ (editor.getNumChildComponents(), 1);
    auto* knob = dynamic_cast<juce::Slider*> (editor.getChildComponent (0));
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->getBounds(), expected::knob);
    EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_DOUBLE_EQ (knob->getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (knob->getMaximum(), 100.0);
    // A component without its own look-and-feel takes its parent's, so this holds whether the look
    // was set on the knob or on the editor.
    EXPECT_TRUE (dynamic_cast<FlatLookAndFeel*> (&knob->getLookAndFeel()) != nullptr);
}

TEST_F (EditorWindow, PaintsTheFramedPanelInThePaletteColours)
{
    const auto image = pixels::render (editor);
    // A line one pixel wide that is centred on a pixel boundary covers half of the pixel on either
    // side. The panel's left outline therefore shows in columns 11 and 12, each a half mix with
    // what lies under it.
    const auto half = [] (juce::Colour under, juce::Colour line) { return pixels::over (under, line, 0.5f); };

    struct Probe { const char* what; int x, y; juce::Colour wanted; int tolerance; };
    // Flat colours must match exactly, while blended ones may be off by 2 for rounding. Each
    // corner is probed twice, and the second point, 2 pixels in both ways, would be painted if the
    // corner were square. Rows 63 and 65 pin the divider to the single row 64.
    const Probe probes[] = {
        { "corner, top left",      0,   0,   juce::Colour(), 0 },
        { "corner, top left +2",   2,   2,   juce::Colour(), 0 },
        { "corner, top right",     499, 0,   juce::Colour(), 0 },
        { "corner, top right +2",  497, 2,   juce::Colour(), 0 },
        { "corner, bottom left",   0,   269, juce::Colour(), 0 },
        { "corner, bottom left +2", 2,  267, juce::Colour(), 0 },
        { "corner, bottom right",  499, 269, juce::Colour(), 0 },
        { "corner, bottom right +2", 497, 267, juce::Colour(), 0 },
        { "backdrop, left",        5,   135, colour::background, 0 },
        { "backdrop, right",       494, 135, colour::background, 0 },
        { "backdrop, bottom",      250, 264, colour::background, 0 },
        { "panel",                 30,  100, colour::panel, 0 },
        { "panel outline, outside half", 11, 135, half (colour::background, colour::outline), 2 },
        { "panel outline, inside half",  12, 135, half (colour::panel, colour::outline), 2 },
        { "panel outline, bottom",  250, 257, half (colour::panel, colour::outline), 2 },
        { "above the divider",     250, 63,  colour::panel, 0 },
        { "divider",               250, 64,  colour::outline, 0 },
        { "divider, left end",     28,  64,  colour::outline, 0 },
        { "divider, right end",    471, 64,  colour::outline, 0 },
        { "beyond the divider",    473, 64,  colour::panel, 0 },
        { "below the divider",     250, 65,  colour::panel, 0 },
        { "graph box",             230, 150, colour::panel.darker (0.15f), 0 },
    };

    for (const auto& p : probes)
        EXPECT_LE (pixels::distance (image.getPixelAt (p.x, p.y), p.wanted), p.tolerance)
            << p.what << " at (" << p.x << ", " << p.y << ") is " << image.getPixelAt (p.x, p.y).toDisplayString (true)
            << ", wanted " << p.wanted.toDisplayString (true);
}

TEST_F (EditorWindow, TitleIsWhiteThenAccent)
{
    const auto image = pixels::render (editor);
    const juce::Rectangle<int> title { 28, 26, 200, 24 };

    // Centroids give the order of the two words without depending on exact letter shapes.
    const auto white = pixels::centroidOf (image, title, [] (juce::Colour c) { return pixels::nearWhite (c); });
    const auto accent = pixels::centroidOf (image, title, [] (juce::Colour c)
                                            { return pixels::distance (c, colour::accent) < 24; });

    // The title box starts at x = 28, so a centroid found in it cannot be at 0. Without this check
    // a missing word could still satisfy the order test below.
    ASSERT_GT (white.x, 0.0f) << "no white word";
    ASSERT_GT (accent.x, 0.0f) << "no accent word";
    EXPECT_LT (white.x, accent.x);
    // 38 is the middle of the title box: 26 + 24 / 2.
    EXPECT_NEAR (white.y, 38.0f, 3.0f);
    EXPECT_NEAR (accent.y, 38.0f, 3.0f);
}

TEST_F (EditorWindow, ShowsTheMixAsAWholePercentage)
{
    struct Case { float mix; const char* reads; };
    // Halves go up: 12.5 reads 13, where rounding to the nearest even number would give 12. 0.4
    // and 99.5 check that values close to an end round onto it.
    const Case cases[] = { { 12.5f, "13%" }, { 0.4f, "0%" }, { 99.5f, "100%" }, { 100.0f, "100%" },
                           { 0.0f, "0%" }, { 50.0f, "50%" }, { 12.4f, "12%" } };

    for (const auto& c : cases)
    {
        setMix (c.mix);
        // The parameter must keep the fraction, since rounding belongs to the text alone.
        ASSERT_FLOAT_EQ (mix(), c.mix);
        EXPECT_TRUE (knobTextsRead (pixels::render (editor), c.reads)) << "mix " << c.mix;
    }

    // The comparison can tell texts apart: 12.5 must not read as 12.
    setMix (12.5f);
    EXPECT_FALSE (knobTextsRead (pixels::render (editor), "12%"));
}

TEST_F (EditorWindow, DoubleClickReturnsTheKnobToFullMix)
{
    setMix (30.0f);
    auto& knob = EditorTestAccess::knob (editor);
    // Shows that the knob followed the parameter away from 100. Otherwise the double click would
    // have nothing to undo.
    ASSERT_DOUBLE_EQ (knob.getValue(), 30.0);

    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> centre { 55.0f, 55.0f };
    // The handler is called directly with a made-up event: the point is in the knob's own
    // coordinates, the click count is 2 and the mouse was not dragged.
    const juce::MouseEvent doubleClick (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                        juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                        &knob, &knob, now, centre, now, 2, false);
    knob.mouseDoubleClick (doubleClick);

    // The reset has to travel from the knob back to the parameter, not just move the pointer.
    EXPECT_FLOAT_EQ (mix(), 100.0f);
    EXPECT_TRUE (knobTextsRead (pixels::render (editor), "100%"));
}

// Each tick covers 85 % of the gap upwards or 10 % downwards. From 0 towards 1 that gives 0.85,
// then 0.85 + 0.85 * 0.15 = 0.9775. From 1 towards 0 it gives 0.9, then 0.9 - 0.09 = 0.81.
TEST_F (EditorWindow, TimerRisesFastAndFallsSlowly)
{
    processor.displayGainReduction = 1.0f;
    EditorTestAccess::tick (editor);
    EXPECT_FLOAT_EQ (EditorTestAccess::smoothedGainReduction (editor), 0.85f);
    EditorTestAccess::tick (editor);
    EXPECT_FLOAT_EQ (EditorTestAccess::smoothedGainReduction (editor), 0.9775f);

    // The fall below is worked out from exactly 1, so the rise must finish first. Float rounding
    // closes the last tiny gap; a smoothing that stopped short of 1 would keep this loop running
    // for ever.
    while (EditorTestAccess::smoothedGainReduction (editor) < 1.0f)
        EditorTestAccess::tick (editor);

    processor.displayGainReduction = 0.0f;
    EditorTestAccess::tick (editor);
    EXPECT_FLOAT_EQ (EditorTestAccess::smoothedGainReduction (editor), 0.9f);
    EditorTestAccess::tick (editor);
    EXPECT_FLOAT_EQ (EditorTestAccess::smoothedGainReduction (editor), 0.81f);
}

TEST_F (EditorWindow, TimerCopiesThePhaseAsItIs)
{
    for (const float phase : { 0.0f, 0.0371f, 0.5f, 1.0f })
    {
        processor.displayPhase = phase;
        EditorTestAccess::tick (editor);
        // Compared exactly, because the phase is not smoothed: with smoothing, the step from 0 to
        // 0.0371 would fall short.
        EXPECT_EQ (EditorTestAccess::shownPhase (editor), phase);
    }
}

TEST_F (EditorWindow, TimerSkipsAGainReductionThatIsNotANumber)
{
    // One tick brings the value to 0.425. Starting away from 0 tells a held value from one that
    // was reset.
    processor.displayGainReduction = 0.5f;
    EditorTestAccess::tick (editor);
    const auto before = EditorTestAccess::smoothedGainReduction (editor);

    // Infinity must be skipped like NaN. Either one, once mixed into the smoothed value, would
    // stay in its arithmetic and spoil later ticks.
    for (const float reading : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        processor.displayGainReduction = reading;
        EditorTestAccess::tick (editor);
        EXPECT_EQ (EditorTestAccess::smoothedGainReduction (editor), before);
    }

    // A normal reading must move the bar again: 0.425 + 0.85 * 0.075 = 0.48875.
    processor.displayGainReduction = 0.5f;
    EditorTestAccess::tick (editor);
    EXPECT_GT (EditorTestAccess::smoothedGainReduction (editor), before);
}

TEST_F (EditorWindow, BeforeTheFirstTickTheBarIsEmptyAndNoMarkerShows)
{
    // Values the engine has published already must not show until the timer takes them.
    processor.displayGainReduction = 0.8f;
    processor.displayPhase = 0.3f;

    const auto image = pixels::render (editor);
    // Grown by 6 pixels because the marker can stick out past the plot's edge.
    const auto plotArea = expected::plot.expanded (6.0f).getSmallestIntegerContainer();
    EXPECT_EQ (pixels::countIn (image, plotArea, pixels::nearWhite), 0);
    // This strip lies inside the bar's outline, so an empty bar shows nothing but the track colour
    // in it.
    EXPECT_EQ (pixels::countIn (image, { 56, 244, 412, 4 }, [] (juce::Colour c) { return c != colour::track; }), 0);

    // The same two counts must now find something, which proves that the zeros above were not due
    // to looking in the wrong place. The bar stands at 0.8 * 0.85 = 0.68.
    EditorTestAccess::tick (editor);
    const auto ticked = pixels::render (editor);
    EXPECT_GT (pixels::countIn (ticked, plotArea, pixels::nearWhite), 0);
    EXPECT_GT (pixels::countIn (ticked, { 56, 244, 412, 4 }, [] (juce::Colour c) { return c != colour::track; }), 0);
}
