#pragma once

#include "GainTrace.h"
#include "PendingOutput.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace render
{
    // A picture of the gain over the whole render, drawn in software with the
    // framework's graphics: time runs left to right, gain 1 at the top of the plot
    // and 0 at its bottom; faint lines mark the beats and brighter ones the bars.
    // Each pixel column shows the lowest and highest gain of the samples it covers,
    // so even a short dip stays visible in a long render.
    class GainPlot final : public GainSink
    {
    public:
        static constexpr int width = 1200;   // pixels
        static constexpr int height = 400;

        // Throws RenderError (output) when the target cannot be written, so a render
        // that could not deliver its picture fails before it starts.
        GainPlot (const juce::File& target, std::int64_t totalSamples, double sampleRate);

        // A line above the plot saying what was rendered.
        void setCaption (const juce::String& text) { caption = text; }

        void append (const GainBlock& block) override;

        // Where the plot lies in the picture, and where it puts a sample and a gain.
        static juce::Rectangle<int> plotArea();
        float xForSample (std::int64_t sample) const;
        static float yForGain (float gain);

        juce::Image draw() const;

        // Draws the picture and writes it as PNG.
        void commit() override;

    private:
        struct Column
        {
            float lowest = 2.0f, highest = -1.0f;
            bool empty() const { return highest < lowest; }
        };

        struct Beat
        {
            std::int64_t sample;
            std::int64_t number;  // the whole quarter note it begins
        };

        int columnForSample (std::int64_t sample) const;
        void drawGrid (juce::Graphics& g) const;
        void drawBeats (juce::Graphics& g) const;
        void drawTrace (juce::Graphics& g) const;
        void drawTimeAxis (juce::Graphics& g) const;

        std::int64_t totalSamples;
        double sampleRate;
        juce::String caption;
        std::vector<Column> columns;
        std::vector<Beat> beats;
        PendingOutput file;
    };
}
