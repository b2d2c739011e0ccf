#include "helpers/EditorFixture.h"
#include "helpers/ExpectedLook.h"
#include "helpers/Pixels.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    namespace colour = expected::colour;
    const auto& track = expected::grBar;

    // The row through the middle of the track, below the highlight strip.
    constexpr int middleRow = 246;

    struct GainReductionBar : EditorFixture
    {
        // The bar alone, at the window's place, on the bare panel.
        juce::Image barAt (float amount)
        {
            return pixels::draw (expected::width, expected::height, [&] (juce::Graphics& g)
            {
                g.fillAll (colour::panel);
                editor.drawGRBar (g, track, amount);
            });
        }
    };

    const juce::Rectangle<int> wholeImage { 0, 0, expected::width, expected::height };

    // Filled length along the middle row: each pixel counts by how far it has
    // moved from the empty bar towards the green-to-blue fill at that place.
    float filledLength (const juce::Image& image, const juce::Image& empty, float fillWidth)
    {
        float length = 0.0f;
        for (int x = (int) track.getX() - 1; x <= (int) track.getRight(); ++x)
        {
            const auto t = juce::jlimit (0.0f, 1.0f, ((float) x + 0.5f - track.getX()) / fillWidth);
            const auto fill = (float) colour::meterGreen.interpolatedWith (colour::meterBlue, t).getGreen();
            const auto before = (float) empty.getPixelAt (x, middleRow).getGreen();
            const auto now = (float) image.getPixelAt (x, middleRow).getGreen();
            length += juce::jlimit (0.0f, 1.0f, (now - before) / (fill - before));
        }
        return length;
    }
}

TEST_F (GainReductionBar, NothingToShowLeavesTheTrackEmpty)
{
    const auto empty = barAt (0.0f);

    // Inside the outline the empty track is one flat colour.
    EXPECT_EQ (pixels::countIn (empty, { 56, 243, 412, 6 }, [] (juce::Colour c) { return c != colour::track; }), 0);
    EXPECT_LE (pixels::distance (empty.getPixelAt (250, 242), pixels::over (colour::track, colour::outline, 0.5f)), 2);
    EXPECT_LE (pixels::distance (empty.getPixelAt (250, 241), pixels::over (colour::panel, colour::outline, 0.5f)), 2);

    for (const float amount : { 0.005f, -0.5f, -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN() })
        EXPECT_TRUE (pixels::sameIn (barAt (amount), empty, wholeImage)) << "amount " << amount;

    EXPECT_FALSE (pixels::sameIn (barAt (0.006f), empty, wholeImage));
}

TEST_F (GainReductionBar, FillLengthFollowsTheAmount)
{
    struct Case { float amount; float length; };
    const Case cases[] = { { 0.006f, 2.52f }, { 0.1f, 42.0f }, { 0.5f, 210.0f }, { 0.85f, 357.0f }, { 1.0f, 420.0f } };

    const auto empty = barAt (0.0f);

    // Rounded ends, and the glow under a partly covered last pixel, blur it by a fraction of a pixel.
    for (const auto& c : cases)
        EXPECT_NEAR (filledLength (barAt (c.amount), empty, c.length), c.length, 0.25f) << "amount " << c.amount;
}

TEST_F (GainReductionBar, MoreThanFullShowsFull)
{
    const auto full = barAt (1.0f);
    for (const float amount : { 1.0001f, 1.5f, 100.0f, std::numeric_limits<float>::infinity() })
        EXPECT_TRUE (pixels::sameIn (barAt (amount), full, wholeImage)) << "amount " << amount;

    EXPECT_LE (pixels::distance (full.getPixelAt (54, middleRow), colour::meterGreen), 4);
    EXPECT_LE (pixels::distance (full.getPixelAt (469, middleRow), colour::meterBlue), 4);
}

TEST_F (GainReductionBar, HalfFillEndsAt262InMeterBlue)
{
    const auto half = barAt (0.5f);
    const auto empty = barAt (0.0f);

    // The fill is meter blue where it ends (the last pixel, 261, is partly track: the end is rounded).
    EXPECT_LE (pixels::distance (half.getPixelAt (260, middleRow), colour::meterBlue), 4)
        << half.getPixelAt (260, middleRow).toDisplayString (true);
    EXPECT_LE (pixels::distance (half.getPixelAt (53, middleRow), colour::meterGreen), 8);

    // Nothing of the fill, its glow or its highlight lies right of x = 262.
    EXPECT_TRUE (pixels::sameIn (half, empty, { 262, 230, 238, 30 }));

    // The glow is the fill grown by 4 pixels above and below, tinted and faint.
    for (const int row : { 238, 253 })
    {
        const auto glow = half.getPixelAt (150, row);
        EXPECT_NE (glow, colour::panel) << "row " << row;
        EXPECT_LT (pixels::distance (glow, colour::panel), 50) << "row " << row;
    }
    for (const int row : { 237, 254 })
        EXPECT_EQ (half.getPixelAt (150, row), colour::panel) << "row " << row;

    // The highlight brightens the top 45 % of the fill only.
    const auto top = half.getPixelAt (150, 243), middle = half.getPixelAt (150, middleRow);
    EXPECT_GT (top.getRed(), middle.getRed() + 12);
}
