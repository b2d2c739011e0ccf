#include "GainPlot.h"
#include "RenderError.h"

#include <cmath>

namespace render
{
    namespace
    {
        namespace colours
        {
            const juce::Colour background { 0xff15171c };
            const juce::Colour panel      { 0xff1d2027 };
            const juce::Colour grid       { 0x26ffffff };
            const juce::Colour beat       { 0x30ffffff };
            const juce::Colour bar        { 0x70ffffff };
            const juce::Colour trace      { 0xff4fc3f7 };
            const juce::Colour text       { 0xffc5cad3 };
        }

        constexpr int marginLeft = 56, marginRight = 20, marginTop = 34, marginBottom = 34;
        constexpr float minimumBeatSpacing = 4.0f;     // pixels; closer beat lines would be a grey wash
        constexpr double minimumLabelSpacing = 70.0;   // pixels between time labels

        juce::Font labelFont (float size)
        {
            return juce::Font (juce::FontOptions (size));
        }
    }

    GainPlot::GainPlot (const juce::File& target, std::int64_t total, double rate)
        : totalSamples (std::max<std::int64_t> (total, 1)),
          sampleRate (rate),
          columns ((size_t) plotArea().getWidth()),
          file (target)
    {
    }

    juce::Rectangle<int> GainPlot::plotArea()
    {
        return { marginLeft, marginTop, width - marginLeft - marginRight, height - marginTop - marginBottom };
    }

    int GainPlot::columnForSample (std::int64_t sample) const
    {
        const auto column = sample * plotArea().getWidth() / totalSamples;
        return (int) std::clamp<std::int64_t> (column, 0, plotArea().getWidth() - 1);
    }

    float GainPlot::xForSample (std::int64_t sample) const
    {
        return (float) plotArea().getX() + (float) columnForSample (sample) + 0.5f;
    }

    float GainPlot::yForGain (float gain)
    {
        const auto area = plotArea().toFloat();
        return area.getBottom() - std::clamp (gain, 0.0f, 1.0f) * area.getHeight();
    }

    void GainPlot::append (const GainBlock& block)
    {
        for (int i = 0; i < block.numSamples; ++i)
        {
            auto& column = columns[(size_t) columnForSample (block.firstSample + i)];
            column.lowest = std::min (column.lowest, block.gains[i]);
            column.highest = std::max (column.highest, block.gains[i]);

            // A beat begins where the position first reaches a whole quarter note,
            // the same test the plug-in makes.
            if (block.beatsPerSample > 0.0)
            {
                const auto now = std::floor (block.position + i * block.beatsPerSample);
                const auto before = std::floor (block.position + (i - 1) * block.beatsPerSample);

                if (now > before)
                    beats.push_back ({ block.firstSample + i, (std::int64_t) now });
            }
        }
    }

    juce::Image GainPlot::draw() const
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);

        g.fillAll (colours::background);
        g.setColour (colours::panel);
        g.fillRect (plotArea());

        drawGrid (g);
        drawBeats (g);
        drawTrace (g);
        drawTimeAxis (g);

        g.setColour (colours::text);
        g.setFont (labelFont (14.0f));
        g.drawText (caption, plotArea().getX(), 6, plotArea().getWidth(), 22, juce::Justification::centredLeft, true);
        return image;
    }

    void GainPlot::drawGrid (juce::Graphics& g) const
    {
        const auto area = plotArea();
        g.setFont (labelFont (12.0f));

        const std::pair<float, const char*> levels[] { { 0.0f, "0" }, { 0.25f, "0.25" }, { 0.5f, "0.5" }, { 0.75f, "0.75" }, { 1.0f, "1" } };

        for (const auto& [gain, label] : levels)
        {
            const auto y = yForGain (gain);
            g.setColour (colours::grid);
            g.drawHorizontalLine ((int) std::round (y), (float) area.getX(), (float) area.getRight());
            g.setColour (colours::text);
            g.drawText (label, 0, (int) y - 8, marginLeft - 8, 16, juce::Justification::centredRight, false);
        }
    }

    void GainPlot::drawBeats (juce::Graphics& g) const
    {
        const auto area = plotArea();
        const auto samplesPerPixel = (double) totalSamples / area.getWidth();
        const auto closest = [&]
        {
            auto spacing = std::numeric_limits<double>::max();
            for (size_t i = 1; i < beats.size(); ++i)
                spacing = std::min (spacing, (double) (beats[i].sample - beats[i - 1].sample) / samplesPerPixel);
            return spacing;
        }();
        const auto showBeats = closest >= minimumBeatSpacing;

        for (const auto& beat : beats)
        {
            const auto isBarStart = beat.number % 4 == 0;

            if (! isBarStart && ! showBeats)
                continue;

            g.setColour (isBarStart ? colours::bar : colours::beat);
            g.drawVerticalLine ((int) xForSample (beat.sample), (float) area.getY(), (float) area.getBottom());
        }
    }

    void GainPlot::drawTrace (juce::Graphics& g) const
    {
        juce::Path trace;
        const auto left = (float) plotArea().getX();

        for (size_t c = 0; c < columns.size(); ++c)
        {
            const auto& column = columns[c];

            if (column.empty())
                continue;

            const auto x = left + (float) c + 0.5f;
            const juce::Point<float> top { x, yForGain (column.highest) }, bottom { x, yForGain (column.lowest) };

            if (trace.isEmpty())
                trace.startNewSubPath (top);
            else
                trace.lineTo (top);

            trace.lineTo (bottom);
        }

        g.setColour (colours::trace);
        g.strokePath (trace, juce::PathStrokeType (1.5f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
    }

    void GainPlot::drawTimeAxis (juce::Graphics& g) const
    {
        const auto area = plotArea();
        const auto seconds = (double) totalSamples / sampleRate;

        // The smallest step of 1, 2 or 5 times a power of ten that leaves room for its labels.
        const auto pixelsPerSecond = area.getWidth() / seconds;
        auto step = 0.001;
        for (int i = 0; step * pixelsPerSecond < minimumLabelSpacing; ++i)
            step *= i % 3 == 1 ? 2.5 : 2.0;  // 1, 2, 5, 10, 20, 50, ...

        g.setFont (labelFont (12.0f));
        g.setColour (colours::text);

        for (int i = 0; i * step <= seconds + 1.0e-9; ++i)
        {
            const auto t = i * step;
            const auto x = area.getX() + (int) std::round (t / seconds * area.getWidth());
            g.drawVerticalLine (x, (float) area.getBottom(), (float) area.getBottom() + 4.0f);
            const auto decimals = step >= 1.0 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
            g.drawText (juce::String (t, decimals) + " s", x - 40, area.getBottom() + 6, 80, 16, juce::Justification::centred, false);
        }
    }

    void GainPlot::commit()
    {
        juce::MemoryOutputStream png;

        if (! juce::PNGImageFormat().writeImageToStream (draw(), png))
            throw RenderError (ExitCode::output, ("cannot encode the gain picture: " + file.target().getFullPathName()).toStdString());

        file.write (png.getMemoryBlock());
        file.commit();
    }
}
