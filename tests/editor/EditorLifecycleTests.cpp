#include "PluginEditor.h"
#include "helpers/OpenEditor.h"
#include "helpers/EditorTestAccess.h"
#include "helpers/Pixels.h"
#include "helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A host opens and closes the view again and again while the audio keeps
// running. Every editor must take its look-and-feel and its parameter binding
// with it. A binding left behind would be called on freed memory, a look-and-feel
// deleted while still in use or never deleted at all is a fault: the checked
// build (address sanitizer, with the framework's leak detector on and its
// assertions logged) reports each, through the address sanitizer and the
// framework's own leak detector and look-and-feel checks, and fails the test.
TEST (EditorLifecycle, OpensAndClosesManyTimesOnALiveProcessor)
{
    ProcessorHarness host (48000.0, 256);
    host.playHead.set (120.0, 0.0, true);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (running)
        {
            buffer.clear();
            host.processor.processBlock (buffer, midi);
            ++blocks;
            std::this_thread::yield();
        }
    });

    auto* mix = host.processor.apvts.getParameter ("mix");

    for (int round = 0; round < 150; ++round)
    {
        OpenEditor window = openEditor (host.processor);
        auto* editor = dynamic_cast<LumoDraveAudioProcessorEditor*> (window.get());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (host.processor.getActiveEditor(), editor);

        ASSERT_NE (dynamic_cast<FlatLookAndFeel*> (&editor->getLookAndFeel()), nullptr);

        mix->setValueNotifyingHost ((float) (round % 11) / 10.0f);
        EditorTestAccess::tick (*editor);
        if (round % 10 == 0)
            pixels::render (*editor);

        window.reset();
        EXPECT_EQ (host.processor.getActiveEditor(), nullptr);
    }

    // No binding of a closed editor may react to the parameter any more.
    for (int i = 0; i <= 10; ++i)
        mix->setValueNotifyingHost ((float) i / 10.0f);

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}
