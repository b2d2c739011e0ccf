/*
 * Tries the watch first on code that plainly allocates, locks and enters the kernel, then uses it
 * to show that processBlock() does none of these. Each Watch lives in a narrow scope around the
 * code under test, and the counts come from stop(), which disarms it, so the test framework's
 * later work stays uncounted.
 */
#include "RealtimeWatch.h"
#include "../helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

TEST (RealtimeWatch, SeesAllocationLockingAndSystemCalls)
{
    ASSERT_TRUE (realtime::canWatchSystemCalls()) << "this kernel has no syscall user dispatch";

    {
        realtime::Watch watch;
        // The volatile pointer makes the address observable, so the compiler cannot drop new and
        // delete as a pair; each counts one, hence at least 2.
        auto* volatile p = new int (3);
        delete p;
        EXPECT_GE (watch.stop().allocations, 2);
    }
    {
        std::mutex m;
        realtime::Watch watch;
        m.lock();
        m.unlock();
        // Only taking a mutex is interposed, not releasing it, so the pair counts 1.
        EXPECT_EQ (watch.stop().locks, 1);
    }
    {
        realtime::Watch watch;
        syscall (SYS_getppid);
        const auto seen = watch.stop();
        EXPECT_EQ (seen.systemCalls, 1);
        EXPECT_EQ (seen.firstSystemCall, SYS_getppid);
    }
}

TEST (RealtimeWatch, ProcessBlockNeitherAllocatesNorLocksNorEntersTheKernel)
{
    using Set = juce::AudioChannelSet;

    struct Layout { const char* name; Set main; Set sidechain; };
    for (const auto& layoutCase : { Layout { "stereo", Set::stereo(), Set::disabled() },
                                    Layout { "mono with stereo side-chain", Set::mono(), Set::stereo() } })
    {
        SCOPED_TRACE (layoutCase.name);
        ProcessorHarness host (48000);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { layoutCase.main, layoutCase.sidechain };
        layout.outputBuses = { layoutCase.main };
        ASSERT_TRUE (host.processor.setBusesLayout (layout));
        host.processor.prepareToPlay (48000, 8192);

        const auto channels = host.processor.getTotalNumInputChannels();
        juce::AudioBuffer<float> buffer (channels, 8192);
        juce::MidiBuffer midi;
        midi.ensureSize (64);

        double ppq = -0.25;
        int block = 0;
        for (const auto size : { 0, 1, 64, 511, 512, 4096, 8192, 8192, 8192, 333, 8192, 8192 })
        {
            // Automation, transport changes and a missing play head between blocks.
            host.setMix (float ((block * 37) % 101));
            host.processor.setPlayHead (block == 5 ? nullptr : &host.playHead);
            if (block == 3)
                host.playHead.setNoPosition();
            else
                host.playHead.set (block == 7 ? 1000.0 : 120.0, ppq, block != 9);

            buffer.setSize (channels, size, false, false, true);
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, size);

            realtime::Watch watch;
            host.processor.processBlock (buffer, midi);
            const auto seen = watch.stop();

            EXPECT_FALSE (seen.any()) << "block " << block << " of " << size << " samples: " << seen.describe();
            // At 120 bpm and 48 kHz a quarter note lasts 24000 samples. The first six blocks, 5184
            // samples in all, take the position from -0.25 to -0.034, so the first block of 8192
            // crosses beat 0.
            ppq += size / 24000.0;
            ++block;
        }
    }
}
