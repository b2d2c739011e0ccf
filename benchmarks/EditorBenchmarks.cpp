// The editor: one full paint of the 500 by 270 window into an image with the
// software renderer, mid-beat with the gain-reduction bar half full, and the
// time to construct and destroy the window. The baseline is the framework's
// own generic editor for the same processor, at the same size.

#include "PluginEditor.h"
#include "helpers/EditorTestAccess.h"
#include "support/RatioTable.h"

#include <cstdio>
#include <memory>

namespace
{
    constexpr int width = 500, height = 270;
    constexpr double frameBudgetMicroseconds = 1.0e6 / 30.0;  // the window repaints at 30 Hz

    struct Session
    {
        LumoDraveAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        juce::GenericAudioProcessorEditor genericEditor { processor };

        Session()
        {
            processor.displayPhase = 0.5f;          // mid-beat
            processor.displayGainReduction = 0.5f;  // the bar half full
            editor.reset (processor.createEditor());
            genericEditor.setSize (width, height);

            // The refresh timer moves the bar 85 % of the way to the published
            // reduction per tick; ten ticks, driven by hand, put it there.
            auto& window = dynamic_cast<LumoDraveAudioProcessorEditor&> (*editor);
            for (int tick = 0; tick < 10; ++tick)
                EditorTestAccess::tick (window);

            std::printf ("editor painted at phase %.2f, bar at %.3f\n",
                         static_cast<double> (EditorTestAccess::shownPhase (window)),
                         static_cast<double> (EditorTestAccess::smoothedGainReduction (window)));
        }
    };

    Session* session = nullptr;

    void paintInto (benchmark::State& state, juce::Component& window)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            juce::Graphics g (image);
            window.paintEntireComponent (g, true);
        }
    }

    void editorPaint (benchmark::State& state)        { paintInto (state, *session->editor); }
    void genericEditorPaint (benchmark::State& state) { paintInto (state, session->genericEditor); }

    void editorLifetime (benchmark::State& state)
    {
        for (auto _ : state)
            std::unique_ptr<juce::AudioProcessorEditor> (session->processor.createEditor()).reset();
    }

    void genericEditorLifetime (benchmark::State& state)
    {
        for (auto _ : state)
            std::make_unique<juce::GenericAudioProcessorEditor> (session->processor).reset();
    }

    std::string shareOfFrame (double paintMicroseconds, double)
    {
        return juce::String (100.0 * paintMicroseconds / frameBudgetMicroseconds, 2).toStdString() + " % of a 30 Hz frame";
    }

    std::vector<bench::Row> table()
    {
        using bench::Figure;
        return {
            { "editor paint vs generic editor paint", Figure::cpu ("EditorPaint"), Figure::cpu ("GenericEditorPaint"), "us", 1.0e3, 0.0, shareOfFrame },
            { "editor paint vs the 30 Hz frame budget", Figure::cpu ("EditorPaint"), Figure::fixed (frameBudgetMicroseconds, "frame budget (33.3 ms)"), "us", 1.0e3, 0.05, shareOfFrame },
            { "editor construct + destroy vs generic editor", Figure::cpu ("EditorLifetime"), Figure::cpu ("GenericEditorLifetime"), "us", 1.0e3 },
        };
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    int result = 0;
    {
        Session running;
        session = &running;

        benchmark::RegisterBenchmark ("EditorPaint", editorPaint)->MinTime (0.1);
        benchmark::RegisterBenchmark ("GenericEditorPaint", genericEditorPaint)->MinTime (0.1);
        benchmark::RegisterBenchmark ("EditorLifetime", editorLifetime)->MinTime (0.1);
        benchmark::RegisterBenchmark ("GenericEditorLifetime", genericEditorLifetime)->MinTime (0.1);

        result = bench::runAndPrintTable (argc, argv, "Editor: 500 x 270, software renderer (CPU time)", table());
        session = nullptr;
    }
    return result;
}
