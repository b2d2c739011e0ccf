#include "helpers/EditorFixture.h"
#include "helpers/ExpectedLook.h"
#include "helpers/Pixels.h"
#include "helpers/ReferenceDucker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    namespace colour = expected::colour;
    const auto& plot = expected::plot;
    constexpr int magnification = 4;
    const auto boxColour = colour::panel.darker (0.15f);

    struct EnvelopeGraph : EditorFixture
    {
        // The graph alone, at the window's place, on the bare panel.
        juce::Image graphAt (float phase)
        {
            return pixels::draw (expected::width, expected::height, [&] (juce::Graphics& g)
            {
                g.fillAll (colour::panel);
                editor.drawCurve (g, expected::graph, phase);
            });
        }

        // The same, magnified, for measurements finer than a window pixel.
        juce::Image magnifiedGraphAt (float phase)
        {
            return pixels::draw (expected::width * magnification, expected::height * magnification, [&] (juce::Graphics& g)
            {
                g.addTransform (juce::AffineTransform::scale ((float) magnification));
                g.fillAll (colour::panel);
                editor.drawCurve (g, expected::graph, phase);
            });
        }
    };

    // Where the model puts a phase of the beat at full depth: unity gain on the
    // plot's top edge, silence on its bottom edge.
    juce::Point<float> modelPoint (float phase)
    {
        const auto gain = 1.0f - reference::envelope (phase);
        return { plot.getX() + plot.getWidth() * phase, plot.getY() + plot.getHeight() * (1.0f - gain) };
    }

    const juce::Rectangle<int> aroundThePlot = plot.expanded (8.0f).getSmallestIntegerContainer();

    // The marker's dot is ringed in opaque white: the centre of the white pixels
    // of a magnified picture is the dot's centre, to a small fraction of a pixel.
    juce::Point<float> markerCentre (const juce::Image& magnified)
    {
        const auto centre = pixels::centroidOf (magnified, aroundThePlot * magnification, pixels::nearWhite);
        return centre / (float) magnification;
    }

    // What lies under the line: the box above it, the fading fill below it inside the plot.
    juce::Colour underTheLine (float y, bool belowTheLine)
    {
        if (! belowTheLine || y >= plot.getBottom())
            return boxColour;
        const auto alpha = 0.13f + (0.02f - 0.13f) * (y - plot.getY()) / plot.getHeight();
        return boxColour.interpolatedWith (colour::accent, alpha);
    }

    // Vertical centre of the curve's line in one pixel column, weighting each
    // row by how much of it the line covers (read from the blue channel).
    float lineCentreInColumn (const juce::Image& image, int x)
    {
        int core = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getBlue() > image.getPixelAt (x, core).getBlue())
                core = y;

        double weighted = 0.0, total = 0.0;
        for (int y = core - 8; y <= core + 8; ++y)
        {
            const auto under = underTheLine ((float) y + 0.5f, y > core);
            const auto span = (float) colour::accent.getBlue() - (float) under.getBlue();
            const auto covered = juce::jlimit (0.0f, 1.0f, ((float) image.getPixelAt (x, y).getBlue() - (float) under.getBlue()) / span);
            weighted += covered * (y + 0.5);
            total += covered;
        }
        return (float) (weighted / total);
    }
}

TEST_F (EnvelopeGraph, NoMarkerFromPhase0_999Up)
{
    const auto atRest = graphAt (1.0f);
    EXPECT_EQ (pixels::countIn (atRest, aroundThePlot, pixels::nearWhite), 0);

    for (const float phase : { 0.999f, 1.0f, 1.5f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        EXPECT_TRUE (pixels::sameIn (graphAt (phase), atRest, { 0, 0, expected::width, expected::height })) << "phase " << phase;
}

TEST_F (EnvelopeGraph, MarkerSitsOnTheCurveAtThePhase)
{
    struct Case { const char* where; float phase; };
    const Case cases[] = {
        { "top-left corner of the plot", 0.0f },
        { "bottom edge, start of the hold", 0.02f },
        { "bottom edge, mid hold", 0.03f },
        { "bottom edge", 0.045f },
        { "bottom edge, end of the hold", 0.0599f },
        { "on the recovery", 0.25f },
        { "half-way", 0.5f },
        { "near the right edge", 0.998f },
    };

    const auto atRest = graphAt (1.0f);

    for (const auto& c : cases)
    {
        const auto centre = markerCentre (magnifiedGraphAt (c.phase));
        const auto wanted = modelPoint (c.phase);
        EXPECT_NEAR (centre.x, wanted.x, 0.1f) << c.where << ", phase " << c.phase;
        EXPECT_NEAR (centre.y, wanted.y, 0.1f) << c.where << ", phase " << c.phase;
    }

    // The marker's faint line crosses the whole plot and overhangs it by 2 pixels.
    const auto halfway = graphAt (0.5f);
    const auto column = (int) std::floor (modelPoint (0.5f).x);
    for (const int y : { 86, 150, 211 })
        EXPECT_NE (halfway.getPixelAt (column, y), atRest.getPixelAt (column, y)) << "row " << y;
    for (const int y : { 85, 212 })
        EXPECT_EQ (halfway.getPixelAt (column, y), atRest.getPixelAt (column, y)) << "row " << y;

    // The engine never publishes a negative phase; one that came would sit on the beat's start.
    const auto start = markerCentre (magnifiedGraphAt (0.0f));
    const auto negative = markerCentre (magnifiedGraphAt (-0.5f));
    EXPECT_NEAR (negative.x, start.x, 0.01f);
    EXPECT_NEAR (negative.y, start.y, 0.01f);
}

TEST_F (EnvelopeGraph, LineStartsOnTheTopLeftCornerOfThePlot)
{
    const auto image = graphAt (1.0f);
    const auto lit = [] (juce::Colour c) { return c.getBlue() >= boxColour.getBlue() + 100; };

    int leftmost = expected::width, topmost = expected::height, rightmost = 0;
    for (int y = 60; y < 230; ++y)
        for (int x = 220; x < 490; ++x)
            if (lit (image.getPixelAt (x, y)))
            {
                leftmost = std::min (leftmost, x);
                topmost = std::min (topmost, y);
                rightmost = std::max (rightmost, x);
            }

    // The stroke is 2.2 wide with round ends: it reaches 1.1 past each end point.
    EXPECT_NEAR (leftmost, std::floor (plot.getX()), 1.0);
    EXPECT_NEAR (topmost, std::floor (plot.getY() - 1.1f), 1.0);
    EXPECT_NEAR (rightmost, std::floor (plot.getRight()), 1.0);
}

TEST_F (EnvelopeGraph, LineFollowsTheFullDepthEnvelope)
{
    const auto image = graphAt (1.0f);

    // The floor of the hold lies on the plot's bottom edge.
    for (int x = 244; x <= 249; ++x)
        EXPECT_NEAR (lineCentreInColumn (image, x), plot.getBottom(), 0.2f) << "column " << x;

    // The recovery, where the line is shallow enough to read its centre row by row.
    for (int x = 285; x <= 468; x += 12)
    {
        const auto phase = ((float) x + 0.5f - plot.getX()) / plot.getWidth();
        EXPECT_NEAR (lineCentreInColumn (image, x), modelPoint (phase).y, 0.2f) << "column " << x << ", phase " << phase;
    }

    // It ends half a pixel below the top edge: 1 - exp (-5.5) of full gain.
    EXPECT_NEAR (modelPoint (1.0f).y - plot.getY(), 0.4986f, 0.001f);
    EXPECT_NEAR (lineCentreInColumn (image, 469), modelPoint (1.0f).y, 0.15f);
}

TEST_F (EnvelopeGraph, DrawsTheSameCurveWhateverTheMix)
{
    const auto graphArea = expected::graph.expanded (1.0f).getSmallestIntegerContainer();

    setMix (100.0f);
    const auto full = pixels::render (editor);

    for (const float percent : { 0.0f, 50.0f })
    {
        setMix (percent);
        EXPECT_TRUE (pixels::sameIn (pixels::render (editor), full, graphArea)) << "mix " << percent;
    }
}
