#include "PluginEditor.h"
#include "helpers/OpenEditor.h"
#include "helpers/EditorTestAccess.h"
#include "helpers/ExpectedLook.h"
#include "helpers/Pixels.h"
#include "helpers/ProcessorHarness.h"
#include "helpers/ReferenceDucker.h"

#include <gtest/gtest.h>

// The engine plays at 120 bpm and 48 kHz; after each block of about one timer
// interval the editor's timer ticks. The window must then show the engine's
// published phase on the graph and the published reductions, smoothed, on the bar.
TEST (EditorEndToEnd, MarkerAndBarFollowThePlayingEngine)
{
    constexpr double sampleRate = 48000.0, bpm = 120.0;
    constexpr int blockSize = 1600;  // 33 ms, one tick's worth
    const double beatsPerBlock = blockSize * bpm / (60.0 * sampleRate);

    ProcessorHarness host (sampleRate, blockSize);
    OpenEditor window = openEditor (host.processor);
    auto& editor = dynamic_cast<LumoDraveAudioProcessorEditor&> (*window);

    // The bar's smoothing as designed: 85 % of the way up per tick, 10 % of the way down.
    float smoothed = 0.0f;

    for (int block = 0; block < 7; ++block)
    {
        host.playHead.set (bpm, block * beatsPerBlock, true);
        host.processOnes (blockSize);
        const auto published = host.processor.displayGainReduction.load();
        smoothed += (smoothed < published ? 0.85f : 0.1f) * (published - smoothed);
        EditorTestAccess::tick (editor);
    }

    const auto phase = host.processor.displayPhase.load();
    ASSERT_GT (phase, 0.4f);
    ASSERT_LT (phase, 0.5f);
    ASSERT_GT (smoothed, 0.1f);

    EXPECT_EQ (EditorTestAccess::shownPhase (editor), phase);

    // The marker's white ring, found in a 4x magnified picture of the window.
    const auto& plot = expected::plot;
    const auto magnified = editor.createComponentSnapshot (editor.getLocalBounds(), true, 4.0f);
    const auto marker = pixels::centroidOf (magnified, plot.expanded (8.0f).getSmallestIntegerContainer() * 4,
                                            pixels::nearWhite) / 4.0f;
    EXPECT_NEAR (marker.x, plot.getX() + plot.getWidth() * phase, 0.1f);
    EXPECT_NEAR (marker.y, plot.getY() + plot.getHeight() * reference::envelope (phase), 0.1f);

    const auto image = pixels::render (editor);

    // The bar's fill ends where the smoothed reduction says, to within a pixel.
    const auto& bar = expected::grBar;
    int lastFilled = 0;
    for (int x = (int) bar.getX(); x < (int) bar.getRight(); ++x)
        if (pixels::distance (image.getPixelAt (x, 246), expected::colour::track) > 60)
            lastFilled = x;
    EXPECT_NEAR ((float) lastFilled + 0.5f, bar.getX() + bar.getWidth() * smoothed, 1.0f);
}
