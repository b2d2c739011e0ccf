/*
 * A table of timelines is played twice, once by a model that yields the blocks expected of a host
 * and once by the transport, and the two are compared block by block. The transport is asked for a
 * block length, then read, then advanced by that length. A second test checks one transport that
 * is never advanced against values worked out by hand.
 */
#include "HostTimeline.h"
#include "HostTransport.h"

#include <gtest/gtest.h>

namespace
{
    render::TransportSettings settingsFor (const model::Timeline& t)
    {
        render::TransportSettings s;
        s.tempo = t.tempo;
        s.startPosition = t.start;
        s.playing = t.playing;
        if (t.loop)
            s.loop = render::LoopRegion { t.loop->first, t.loop->second };
        // The order is kept, because it decides between changes at one position: of 150 and then
        // 75 at 1.9917, the 75 counts.
        for (const auto& [position, bpm] : t.tempoChanges)
            s.tempoChanges.push_back ({ position, bpm });
        return s;
    }
}

TEST (HostTransport, BlocksFollowTheSampleBySampleModelOfAHost)
{
    struct Case { const char* name; model::Timeline timeline; int blockSize; std::int64_t samples; };
    // A timeline lists sample rate, tempo, start, playing, loop and tempo changes. The last loop
    // lasts 0.01043713 quarter notes, about 250.5 samples at 120 and 48 kHz, so a request for 4096
    // samples meets its end many times.
    const Case cases[] = {
        { "plain playing", { 48000.0, 120.0, 0.0, true, {}, {} }, 512, 100000 },
        { "loop, overshoot kept over many passes", { 48000.0, 133.0, 0.0, true, { { 1.0137, 1.3791 } }, {} }, 480, 600000 },
        { "loop starting after the start position", { 44100.0, 97.0, 5.0, true, { { 1.0, 3.0 } }, {} }, 512, 200000 },
        { "count-in into a loop with a tempo change inside",
          { 48000.0, 123.0, -0.8, true, { { 0.5, 3.3 } }, { { 2.2, 61.0 } } }, 256, 400000 },
        { "tempo changes: later one at the same spot wins, one before the start",
          { 96000.0, 90.0, 1.0, true, {}, { { 0.5, 100.0 }, { 1.9917, 150.0 }, { 1.9917, 75.0 }, { 3.5093, 200.0 } } }, 1000, 500000 },
        { "stopped: the position stands", { 48000.0, 120.0, 3.25, false, { { 0.0, 4.0 } }, { { 3.0, 60.0 } } }, 512, 20000 },
        { "loop shorter than a block", { 48000.0, 120.0, 0.0, true, { { 0.2513, 0.26173713 } }, {} }, 4096, 50000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto host = model::hostBlocks (c.timeline, c.samples, c.blockSize);
        // With a boundary almost on a sample, rounding alone could decide which block that sample
        // falls into, and the exact length checks below would mean nothing.
        ASSERT_GT (host.closestBoundary, 1.0e-6) << "pick loop points or tempo changes clear of the samples";
        const auto& expected = host.blocks;
        render::HostTransport transport (settingsFor (c.timeline), c.timeline.sampleRate);

        size_t index = 0;
        for (std::int64_t done = 0; done < c.samples; ++index)
        {
            // The last request is cut to what remains: 100000 samples in blocks of 512 leave 160
            // after 195 full ones.
            const auto wanted = (int) std::min<std::int64_t> (c.blockSize, c.samples - done);
            const auto length = transport.nextBlockLength (wanted);
            ASSERT_LT (index, expected.size());
            const auto& e = expected[index];

            ASSERT_EQ (transport.sampleIndex(), e.firstSample) << "block " << index;
            ASSERT_EQ (length, e.length) << "block " << index;
            // Positions are fractional sums and get a tolerance; sample index, length and tempo
            // must match exactly.
            ASSERT_NEAR (transport.position(), e.ppq, 1.0e-9) << "block " << index;
            ASSERT_EQ (transport.tempo(), e.bpm) << "block " << index;

            const auto info = transport.currentPosition();
            ASSERT_EQ (*info.getPpqPosition(), transport.position());
            ASSERT_EQ (*info.getBpm(), e.bpm);
            ASSERT_EQ (info.getIsPlaying(), c.timeline.playing);
            ASSERT_EQ (info.getIsLooping(), c.timeline.loop.has_value());

            transport.advance (length);
            done += length;
        }

        // The check inside the loop catches surplus blocks, this one catches missing ones.
        EXPECT_EQ (index, expected.size());
    }
}

TEST (HostTransport, PlayHeadReportsWhatAHostReports)
{
    render::TransportSettings s;
    s.tempo = 120.0;
    s.startPosition = 9.5;
    s.loop = render::LoopRegion { 2.0, 12.0 };
    s.tempoChanges = { { 4.0, 60.0 } };
    const render::HostTransport transport (s, 48000.0);

    const auto info = transport.currentPosition();
    // 4 quarter notes at 120 (2 s), then 5.5 at 60 (5.5 s).
    EXPECT_NEAR (*info.getTimeInSeconds(), 7.5, 1.0e-12);
    // 7.5 s at 48000 samples per second. Time runs from quarter note 0, not from the loop's start
    // at 2.
    EXPECT_EQ (*info.getTimeInSamples(), 360000);
    EXPECT_EQ (*info.getBpm(), 60.0);
    // In 4/4, position 9.5 lies in the bar from 8 to 12, which is number 2 counted from zero.
    EXPECT_EQ (*info.getPpqPositionOfLastBarStart(), 8.0);
    EXPECT_EQ (*info.getBarCount(), 2);
    EXPECT_EQ (info.getTimeSignature()->numerator, 4);
    EXPECT_EQ (info.getTimeSignature()->denominator, 4);
    ASSERT_TRUE (info.getLoopPoints().hasValue());
    EXPECT_EQ (info.getLoopPoints()->ppqStart, 2.0);
    EXPECT_EQ (info.getLoopPoints()->ppqEnd, 12.0);
    EXPECT_TRUE (info.getIsLooping());
    EXPECT_FALSE (info.getIsRecording());

    s.startPosition = -2.0;  // a count-in: time before the song's start is negative
    EXPECT_NEAR (*render::HostTransport (s, 48000.0).currentPosition().getTimeInSeconds(), -1.0, 1.0e-12);
}
