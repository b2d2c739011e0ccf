/*
 * Checks the renderer's gain outputs, the CSV table and the plot. The CSV gains are compared,
 * sample by sample, with the audio of a second run over the same transport. The plot is tested
 * both directly, by feeding it made-up gains and looking for trace-coloured pixels where they
 * belong, and through the renderer, by reading back the image it wrote.
 */
#include "GainPlot.h"
#include "RendererProcess.h"

#include <gtest/gtest.h>

namespace
{
    // Shared by the runs so that their gains can be compared. From 0.4 to 2.6 at 131 bpm takes
    // about 1.01 s, and on to 3.9 at 79 bpm about 0.99 s, so 3 s cover both the tempo change and a
    // loop jump.
    const juce::StringArray transport { "--seconds", "3", "--tempo", "131", "--start", "0.4", "--loop", "1.2:3.9",
                                        "--tempo-change", "2.6:79", "--mix", "70", "-q" };

    std::vector<juce::StringArray> csvRows (const juce::File& file)
    {
        std::vector<juce::StringArray> rows;
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        // Empty lines, such as one after a final line break, must not count as rows, since the
        // test checks the exact number.
        for (const auto& line : lines)
            if (line.isNotEmpty())
                rows.push_back (juce::StringArray::fromTokens (line, ",", ""));
        return rows;
    }

    bool isTraceColour (juce::Colour c)
    {
        // Grey has equal red and blue, so the second condition rejects it at any brightness: for
        // 200, 200 > 260 is false.
        return c.getBlue() > 150 && c.getBlue() > c.getRed() + 60;  // the light blue trace, not grey lines or text
    }

    bool columnHasTraceNear (const juce::Image& image, int x, float y)
    {
        // Looks at five pixels, from two above to two below, as the drawn line need not fall
        // exactly on the rounded height.
        for (auto dy = -2; dy <= 2; ++dy)
            if (isTraceColour (image.getPixelAt (x, (int) std::round (y) + dy)))
                return true;
        return false;
    }
}

TEST (GainOutputs, CsvGainOfAChordIsTheOutputOfAConstantInput)
{
    ScratchFolder scratch;

    auto chord = transport;
    chord.addArray ({ "--signal", "chord", "--gain-csv", scratch.path ("gain.csv") });
    auto constant = transport;
    // The comparison needs an input of exactly 1, for then each output sample is the gain itself.
    constant.addArray ({ "--signal", "constant", "--level", "0", "-o", scratch.path ("constant.wav") });

    for (const auto& args : { chord, constant })
    {
        const auto run = runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    const auto rows = csvRows (scratch.file ("gain.csv"));
    const auto reference = readAudioFile (scratch.file ("constant.wav"));
    // One header row plus one row per sample; this also keeps the index i + 1 below within the
    // rows.
    ASSERT_EQ ((int) rows.size(), reference.getNumSamples() + 1);
    EXPECT_EQ (rows[0].joinIntoString (","), "sample,seconds,quarter_notes,gain");

    for (int i = 0; i < reference.getNumSamples(); ++i)
    {
        const auto& row = rows[(size_t) i + 1];
        ASSERT_EQ (row.size(), 4);
        ASSERT_EQ (row[0].getLargeIntValue(), i);
        ASSERT_NEAR (row[1].getDoubleValue(), i / 48000.0, 1.0e-6);
        // Exact on purpose: the text must carry enough digits to give back the same float.
        ASSERT_EQ ((float) row[3].getDoubleValue(), reference.getSample (0, i)) << "sample " << i;
    }

    // The position column follows the transport: it starts at 0.4 and loops back below 3.9.
    EXPECT_NEAR (rows[1][2].getDoubleValue(), 0.4, 1.0e-12);
    double highest = 0.0;
    for (size_t r = 1; r < rows.size(); ++r)
        highest = std::max (highest, rows[r][2].getDoubleValue());
    EXPECT_LT (highest, 3.9);
}

TEST (GainOutputs, PlotPutsEachDipWhereItsTimeIsAndShowsEveryColumnsRange)
{
    ScratchFolder scratch;
    constexpr std::int64_t total = 480000;  // 10 s at 48 kHz
    render::GainPlot plot (scratch.file ("plot.png"), total, 48000.0);

    // Unity gain, with one 10 ms dip to 0 at 2.5 s, then 0.5 from 7 s on.
    std::vector<float> gains ((size_t) total, 1.0f);
    for (auto i = 120000; i < 120480; ++i)
        gains[(size_t) i] = 0.0f;
    for (auto i = 336000; i < total; ++i)
        gains[(size_t) i] = 0.5f;

    for (std::int64_t first = 0; first < total; first += 512)
    {
        // 480000 is not a multiple of 512: after 937 full blocks the last one holds 256 samples.
        const auto n = (int) std::min<std::int64_t> (512, total - first);
        plot.append ({ gains.data() + first, n, first, 0.0, 0.0 });
    }

    const auto image = plot.draw();
    ASSERT_EQ (image.getWidth(), render::GainPlot::width);
    ASSERT_EQ (image.getHeight(), render::GainPlot::height);

    // Sample 120240 is the middle of the dip, which runs from 120000 to 120480.
    const auto dipX = (int) plot.xForSample (120240);
    EXPECT_TRUE (columnHasTraceNear (image, dipX, render::GainPlot::yForGain (0.0f))) << "a 10 ms dip spans less than a column, yet shows";
    // The same column also covers samples at unity gain, so its trace must reach from 0 up to 1.
    EXPECT_TRUE (columnHasTraceNear (image, dipX, render::GainPlot::yForGain (1.0f)));

    // One second in, far from the dip and the later step, the trace must stay at 1 alone.
    const auto quietX = (int) plot.xForSample (48000);
    EXPECT_TRUE (columnHasTraceNear (image, quietX, render::GainPlot::yForGain (1.0f)));
    EXPECT_FALSE (columnHasTraceNear (image, quietX, render::GainPlot::yForGain (0.0f)));
    EXPECT_FALSE (columnHasTraceNear (image, quietX, render::GainPlot::yForGain (0.5f)));

    // About 8.3 s, well inside the stretch at 0.5 that starts at sample 336000.
    const auto laterX = (int) plot.xForSample (400000);
    EXPECT_TRUE (columnHasTraceNear (image, laterX, render::GainPlot::yForGain (0.5f)));
    EXPECT_FALSE (columnHasTraceNear (image, laterX, render::GainPlot::yForGain (1.0f)));
}

TEST (GainOutputs, RendererWritesAReadablePngOfThePlotSize)
{
    ScratchFolder scratch;
    auto args = transport;
    args.addArray ({ "--gain-png", scratch.path ("gain.png") });
    const auto run = runRenderer (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (scratch.file ("gain.png"));
    // A missing or unreadable file gives an invalid image, so this comes before the size checks.
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), render::GainPlot::width);
    EXPECT_EQ (image.getHeight(), render::GainPlot::height);
}
