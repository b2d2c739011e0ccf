// Plug-ins come and go all session long: hosts scan them, duplicate tracks, open
// and close the window. Hundreds of instances made and destroyed, with and
// without processing, with the editor opened and closed, must leave nothing
// behind. In checked builds the framework's leak detector and LeakSanitizer also
// look at the end of the run; here the heap itself is measured.

#include "helpers/FakePlayHead.h"
#include "helpers/MessagePump.h"
#include "helpers/OpenEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <malloc.h>

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__ ((weak));

namespace
{
    // Bytes the program has allocated and not freed.
    size_t heapInUse()
    {
        if (__sanitizer_get_current_allocated_bytes != nullptr)
            return __sanitizer_get_current_allocated_bytes();
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }

    enum class Visit { createOnly, process, editor, editorWhileProcessing };

    void process (LumoDraveAudioProcessor& processor, FakePlayHead& playHead, int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            playHead.set (120.0, b * 512.0 / 24000.0, true);
            processor.processBlock (buffer, midi);
        }
    }

    void visit (Visit kind, double messageLoopMs)
    {
        auto processor = std::make_unique<LumoDraveAudioProcessor>();
        FakePlayHead playHead;
        processor->setPlayHead (&playHead);

        if (kind != Visit::createOnly)
        {
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            processor->prepareToPlay (48000.0, 512);
        }

        if (kind == Visit::process)
            process (*processor, playHead, 8);

        if (kind == Visit::editor || kind == Visit::editorWhileProcessing)
        {
            auto editor = openEditor (*processor);
            ASSERT_NE (editor, nullptr);
            ASSERT_EQ (processor->getActiveEditor(), editor.get());

            if (kind == Visit::editorWhileProcessing)
                process (*processor, playHead, 8);
            pumpMessagesFor (messageLoopMs);
            editor.reset();
            EXPECT_EQ (processor->getActiveEditor(), nullptr);
        }

        if (kind != Visit::createOnly)
            processor->releaseResources();
    }

    void visitAll (int rounds)
    {
        for (int i = 0; i < rounds; ++i)
            for (auto kind : { Visit::createOnly, Visit::process, Visit::editor, Visit::editorWhileProcessing })
                visit (kind, i % 10 == 0 ? 40.0 : 1.0);  // now and then long enough for the editor's timer to tick
    }
}

TEST (Lifecycle, HundredsOfInstancesAndEditorsLeaveNothingBehind)
{
    // The framework warms caches (fonts, typefaces, message queues) the first
    // times round; after that the heap must not grow with the number of visits.
    visitAll (20);
    pumpMessagesFor (20.0);
    const auto before = heapInUse();

    constexpr int rounds = 100;
    visitAll (rounds);
    pumpMessagesFor (20.0);
    const auto after = heapInUse();

    // A processor alone takes several kilobytes, so leaking anything per visit
    // over 400 visits goes far beyond this allowance for allocator noise.
    constexpr long long allowance = 64 * 1024;
    EXPECT_LT ((long long) after - (long long) before, allowance)
        << "heap grew from " << before << " to " << after << " bytes over " << rounds * 4 << " visits";
}
