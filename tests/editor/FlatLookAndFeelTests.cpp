/*
 * Checks how the flat look-and-feel draws the rotary knob and that it gives tooltips no area. Some
 * tests set the mix and probe the knob inside a rendered editor window, against colours and points
 * worked out from the knob's geometry. Others use the look-and-feel without an editor, on a bare
 * slider or by calling its drawing method directly, and compare whole pictures with each other.
 * Such a comparison proves something only if the picture can change, so those tests first make
 * sure that a pointer is drawn or that two positions differ.
 */
#include "helpers/EditorFixture.h"
#include "helpers/ExpectedLook.h"
#include "helpers/Pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    namespace colour = expected::colour;

    struct EditorKnob : EditorFixture
    {
        // Pixel of the rendered window at a point given in the knob's own coordinates.
        static juce::Colour at (const juce::Image& window, juce::Point<float> inKnob)
        {
            // Takes the pixel that contains the point: (46.01, 67.38) falls in column 46, row 67
            // of the knob, and the knob's corner then moves it to its place in the window.
            return window.getPixelAt (expected::knob.getX() + (int) std::floor (inKnob.x),
                                      expected::knob.getY() + (int) std::floor (inKnob.y));
        }
    };

    // Colour of a two-colour linear gradient from `start` to `end` at pixel (x, y).
    juce::Colour gradientAt (juce::Colour from, juce::Point<float> start, juce::Colour to, juce::Point<float> end, int x, int y)
    {
        // A pixel's colour is taken at its middle, half a pixel in from its corner.
        const juce::Point<float> centre { (float) x + 0.5f, (float) y + 0.5f };
        const auto axis = end - start;
        // Projects the pixel onto the line from start to end and clamps the share covered. For the
        // rim at (55, 104), with the gradient running from (4, 4) to (106, 106), the share is
        // (51.5 + 100.5) / 204, about 0.745.
        const auto t = juce::jlimit (0.0f, 1.0f, (centre - start).getDotProduct (axis) / axis.getDotProduct (axis));
        return from.interpolatedWith (to, t);
    }
}

// In the knob's 110 by 110 box: body (4, 4, 102, 102), face (6.5, 6.5, 97, 97),
// gloss over the face's top 45 %, centre (55, 55).
TEST_F (EditorKnob, BodyRimFaceAndGloss)
{
    setMix (100.0f);  // pointer at lower right, away from every probe
    const auto window = pixels::render (editor);

    // Both gradients run from the top left to the bottom right corner of their own box, the rim
    // over the body and the face over the smaller box inside it.
    const auto rimAt = [] (int x, int y)
    {
        return gradientAt (colour::rim.brighter (0.15f), { 4.0f, 4.0f }, colour::track.darker (0.3f), { 106.0f, 106.0f }, x, y);
    };
    const auto faceAt = [] (int x, int y)
    {
        return gradientAt (colour::track.brighter (0.05f), { 6.5f, 6.5f }, colour::track.darker (0.2f), { 103.5f, 103.5f }, x, y);
    };

    struct Probe { const char* what; int x, y; juce::Colour wanted; };
    // The gloss ends at 6.5 + 0.45 * 97 = 50.15, so row 52 shows the bare face while rows 20 and
    // 30 carry 4 % white. The rim probes sit in the narrow band between body and face: column 104
    // is past the face's edge at 103.5 and still inside the body's at 106.
    const Probe probes[] = {
        { "rim, right",            104, 55,  rimAt (104, 55) },
        { "rim, left",             5,   55,  rimAt (5, 55) },
        { "rim, bottom",           55,  104, rimAt (55, 104) },
        { "face, lower left",      30,  80,  faceAt (30, 80) },
        { "face, just below gloss", 55, 52,  faceAt (55, 52) },
        { "face under the gloss",  55,  20,  pixels::over (faceAt (55, 20), juce::Colours::white, 0.04f) },
        { "face under the gloss, left", 20, 30, pixels::over (faceAt (20, 30), juce::Colours::white, 0.04f) },
        { "outside the body",      1,   1,   colour::panel },
    };

    for (const auto& p : probes)
    {
        const auto got = at (window, { (float) p.x, (float) p.y });
        EXPECT_LE (pixels::distance (got, p.wanted), 3)
            << p.what << ": " << got.toDisplayString (true) << ", wanted " << p.wanted.toDisplayString (true);
    }
}

// The default rotary angles sweep 288 degrees clockwise, from lower left through
// straight up to lower right. The pointer runs 15.3 to 39 pixels from the centre.
TEST_F (EditorKnob, PointerRunsBetweenItsEndPoints)
{
    struct Case { float mix; juce::Point<float> inner, outer; };
    // Each point is the centre plus a radius along the pointer's angle, measured clockwise from
    // straight up. At mix 0 the angle is 216 degrees, so the inner end is at x = 55 + 15.3 * sin
    // 216 = 46.01 and y = 55 - 15.3 * cos 216 = 67.38. At 50 the pointer stands upright, and its
    // ends are simply 55 - 15.3 and 55 - 39.
    const Case cases[] = {
        { 0.0f,   { 46.01f, 67.38f }, { 32.08f, 86.55f } },
        { 50.0f,  { 55.0f, 39.7f },   { 55.0f, 16.0f } },
        { 100.0f, { 63.99f, 67.38f }, { 77.92f, 86.55f } },
    };

    for (const auto& c : cases)
    {
        setMix (c.mix);
        const auto window = pixels::render (editor);
        // A vector of length 1 pointing outwards, so multiplying it by 3.5 steps 3.5 pixels past
        // an end.
        const auto along = (c.outer - c.inner) / c.inner.getDistanceFrom (c.outer);

        const auto isCore = [&] (juce::Point<float> p) { return pixels::distance (at (window, p), colour::accent) <= 6; };

        EXPECT_TRUE (isCore (c.inner)) << "mix " << c.mix << ": inner end";
        EXPECT_TRUE (isCore ((c.inner + c.outer) * 0.5f)) << "mix " << c.mix << ": middle";
        EXPECT_TRUE (isCore (c.outer)) << "mix " << c.mix << ": outer end";

        // Past either end only the glow remains: accent, but far from opaque.
        for (const auto beyond : { c.outer + along * 3.5f, c.inner - along * 3.5f })
        {
            const auto glow = at (window, beyond);
            EXPECT_GT (pixels::distance (glow, colour::accent), 60) << "mix " << c.mix << " at " << beyond.toString();
            // Being far from the accent colour would also be true with no glow at all, so the blue
            // tint is checked separately.
            EXPECT_GT (glow.getBlue(), glow.getRed() + 20) << "mix " << c.mix << ": no glow at " << beyond.toString();
        }
    }
}

TEST (FlatLookAndFeel, KnobIgnoresEveryColourSetting)
{
    // Declared before the knob so that it is destroyed after it, since the knob keeps pointing to
    // it.
    FlatLookAndFeel look;
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&look);
    knob.setRange (0.0, 100.0);
    knob.setValue (30.0);
    knob.setBounds (0, 0, 110, 110);

    const auto before = pixels::render (knob);
    // Two pictures without a pointer would match whatever the colours did, so the accent must be
    // present first.
    ASSERT_GT (pixels::countIn (before, { 0, 0, 110, 110 }, [] (juce::Colour c)
                                { return pixels::distance (c, colour::accent) <= 6; }), 0) << "no pointer drawn";

    // JUCE looks a colour up on the component first and then on its look-and-feel, so both places
    // are set. The two colours are unlike the palette, and drawing with either would change the
    // picture.
    for (const auto id : { juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId,
                           juce::Slider::thumbColourId, juce::Slider::backgroundColourId, juce::Slider::trackColourId })
    {
        knob.setColour (id, juce::Colours::red);
        look.setColour (id, juce::Colours::yellow);
    }
    // The scheme is where the base class gets its default colours, so this catches a knob that
    // draws with those instead of its own.
    look.setColourScheme (juce::LookAndFeel_V4::getLightColourScheme());

    EXPECT_TRUE (pixels::sameIn (before, pixels::render (knob), { 0, 0, 110, 110 }));
    // Detaches the look-and-feel while both objects are still alive.
    knob.setLookAndFeel (nullptr);
}

TEST (FlatLookAndFeel, PositionsOutsideTheRangeDrawAsItsEnds)
{
    FlatLookAndFeel look;
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    // Calls the drawing method directly, because a slider keeps its value within its range and
    // would not pass on a position outside 0 to 1.
    const auto knobAt = [&] (float position)
    {
        return pixels::draw (110, 110, [&] (juce::Graphics& g)
        {
            // The angles run from 216 to 504 degrees, the same sweep of 288 degrees as the knob in
            // the editor.
            look.drawRotarySlider (g, 0, 0, 110, 110, position, 1.2f * juce::MathConstants<float>::pi,
                                   2.8f * juce::MathConstants<float>::pi, knob);
        });
    };

    const auto atStart = knobAt (0.0f), atEnd = knobAt (1.0f);
    const juce::Rectangle<int> all { 0, 0, 110, 110 };
    // If the two ends looked alike, the comparisons below could not tell which one was drawn.
    ASSERT_FALSE (pixels::sameIn (atStart, atEnd, all));

    // NaN must count as the start. It fails every ordering comparison, so a plain clamp would let
    // it through to the pointer's angle.
    for (const float below : { -0.001f, -5.0f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        EXPECT_TRUE (pixels::sameIn (knobAt (below), atStart, all)) << "position " << below;
    for (const float above : { 1.001f, 5.0f, std::numeric_limits<float>::infinity() })
        EXPECT_TRUE (pixels::sameIn (knobAt (above), atEnd, all)) << "position " << above;
}

TEST (FlatLookAndFeel, TooltipBoundsAreAlwaysEmpty)
{
    FlatLookAndFeel look;

    struct Case { juce::String tip; juce::Point<int> position; juce::Rectangle<int> parent; };
    // The cases range from an empty tip to one of 2200 characters and include a position at the
    // edge of the int range, where adding a width to x would overflow.
    const Case cases[] = {
        { {}, {}, {} },
        { "Mix", { 100, 200 }, { 0, 0, 1920, 1080 } },
        { juce::String::repeatedString ("a long tip ", 200), { -5000, -5000 }, { -100, -100, 50, 50 } },
        { "\n\t", { 2147483647, -2147483647 }, { 0, 0, 1, 1 } },
    };

    // Rectangles are equal only if position and size both match, so the result must be at (0, 0)
    // as well as empty.
    for (const auto& c : cases)
        EXPECT_EQ (look.getTooltipBounds (c.tip, c.position, c.parent), juce::Rectangle<int>());
}
