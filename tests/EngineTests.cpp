/*
 * Runs the whole processor block by block and reads its output as the gain curve, since the input
 * is all ones. Scenarios are lists of blocks with a mix and a transport, and the same blocks go in
 * the same order to the processor and to a model prepared at the same rate, because both carry
 * state from block to block. One model is compared within a tolerance, the other for equality. The
 * remaining tests pin known values, side-chain clearing, MIDI, preparing again and unusual sample
 * rates.
 */
#include "helpers/ProcessorHarness.h"
#include "helpers/ReferenceDucker.h"
#include "helpers/SampleBySampleEngine.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // An absolute tolerance, which suits gains because they lie between 0 and 1.
    constexpr float gainTolerance = 1.0e-6f;
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();

    // One block as the host drives it.
    struct Block
    {
        int numSamples;
        // In percent, 0 to 100.
        float mix = 100.0f;
        std::optional<reference::HostTransport> transport; // nothing: no position this block
        // Tells a missing play head from one that is there but gives no position. A block that
        // sets this leaves `transport` empty too, since the reference model is handed only
        // `transport`.
        bool noPlayHead = false;
    };

    // The blocks run in order on one processor, prepared once at `sampleRate`, so what a block
    // does can depend on those before it.
    struct Scenario
    {
        const char* name;
        int sampleRate;
        std::vector<Block> blocks;
    };

    // Consecutive blocks of a transport that plays on from `startPpq`, its position
    // advanced the way a host advances it.
    std::vector<Block> playing (int sampleRate, double bpm, double startPpq, std::vector<int> sizes, float mix = 100.0f)
    {
        std::vector<Block> blocks;
        double samplesSoFar = 0;
        for (auto size : sizes)
        {
            // Worked out from the running total rather than added up block by block, so rounding
            // errors do not pile up. At 48 kHz and 120 bpm, 12000 samples give 12000 * 120 /
            // 2880000 = 0.5 beat.
            const auto ppq = startPpq + samplesSoFar * bpm / (60.0 * sampleRate);
            blocks.push_back ({ size, mix, reference::HostTransport { bpm, ppq, true } });
            // A size of 0 adds nothing, so the block after an empty one starts at the same
            // position.
            samplesSoFar += size;
        }
        return blocks;
    }

    // Each copy has the same transport, so the position stands still. Moving transports need
    // playing() instead.
    std::vector<Block> repeat (Block b, int count) { return std::vector<Block> ((size_t) count, b); }

    // Joins stretches of transport. Each call of playing() counts from its own start position, so
    // a seam is smooth only if that start matches the end before it; otherwise it is a jump, as in
    // the loop and relocation scenario.
    std::vector<Block> concat (std::initializer_list<std::vector<Block>> parts)
    {
        std::vector<Block> all;
        for (auto& p : parts)
            all.insert (all.end(), p.begin(), p.end());
        return all;
    }

    const reference::HostTransport stopped { 120.0, 0.0, false };

    // Where a whole beat falls exactly on a sample in the middle of a block, which
    // sample fires depends on the last bit of the host's rounded position; those
    // scenarios start a hair off the beat so the answer is unambiguous. A block that
    // starts exactly on a beat is exact and is tested as such.
    std::vector<Scenario> scenarios()
    {
        // At 48 kHz and 120 bpm a beat is 24000 samples, so the 60 blocks of 1000 cover two and a
        // half beats.
        const std::vector<int> sizes512 (60, 512);
        const std::vector<int> thousands (60, 1000);

        // Lengths are chosen to reach the moment in question. From 3.5, 12000 samples end at 4.0,
        // where the next block starts. At 60 bpm the 2000 playing and 56000 stopped samples
        // outlast the beat's 48000. At 20 bpm and 384 kHz a beat is 1152000 samples and the blocks
        // hold 1228800. At 300 Hz, 5 ms is only 1.5 samples.
        return {
            { "stopped after prepare, mix 100", 48000, repeat ({ 512, 100.0f, stopped }, 10) },
            { "playing from 0 at 120 bpm, 48 kHz", 48000, playing (48000, 120, 0.0, thousands) },
            { "beat crossed mid-block", 48000, playing (48000, 120, 0.9, { 4800, 4800, 4800 }) },
            { "block starting exactly on a beat fires once",
              48000, concat ({ playing (48000, 120, 3.5, { 12000 }), playing (48000, 120, 4.0, { 512, 512, 512 }) }) },
            { "loop back and relocation",
              48000, concat ({ playing (48000, 120, 1.0, { 6000, 6000 }),
                               playing (48000, 120, 1.0, { 6000, 6000 }),        // loop back to bar start
                               playing (48000, 120, 7.37, { 9000, 9000, 9000 }) }) }, // relocate
            { "no play head", 48000, repeat ({ 512, 100.0f, std::nullopt, true }, 6) },
            { "play head without position", 48000, repeat ({ 512, 100.0f, std::nullopt }, 6) },
            { "playing without ppq position", 48000, repeat ({ 512, 100.0f, reference::HostTransport { 120.0, std::nullopt, true } }, 6) },
            { "playing at a negative position (count-in)", 48000, playing (48000, 120, -2.0, thousands) },
            { "count-in running into bar 1", 48000, playing (48000, 120, -0.5, { 10000, 10000, 10000 }) },
            { "tempo 10 behaves as 20", 48000, playing (48000, 10, 0.0, std::vector<int> (40, 4000)) },
            { "tempo 1000 behaves as 400", 48000, playing (48000, 1000, 0.0001, thousands) },
            { "mix 0", 48000, playing (48000, 120, 0.0, thousands, 0.0f) },
            { "mix 50", 48000, playing (48000, 120, 0.0, thousands, 50.0f) },
            { "mix 37.5 then 100 mid-beat",
              48000, concat ({ playing (48000, 120, 0.0, { 3000, 3000 }, 37.5f), playing (48000, 120, 0.25, { 3000, 3000 }, 100.0f) }) },
            { "44.1 kHz, 128 bpm", 44100, playing (44100, 128, 0.0, sizes512) },
            { "96 kHz, 90 bpm, odd blocks", 96000, playing (96000, 90, 0.00037, { 1, 7, 4096, 333, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192 }) },
            { "300 Hz: no smoothing lag", 300, playing (300, 120, 0.001, { 100, 100, 100, 100 }) },
            { "empty blocks between", 48000, concat ({ playing (48000, 120, 0.0, { 700 }), { Block { 0, 100.0f, reference::HostTransport { 120.0, 700.0 / 24000.0, true } } },
                                                      playing (48000, 120, 700.0 / 24000.0, { 700, 0, 700 }) }) },
            { "stopped mid-beat finishes its beat at the last tempo",
              48000, concat ({ playing (48000, 60, 0.0, { 2000 }), repeat ({ 4000, 100.0f, reference::HostTransport { 60.0, 5.0, false } }, 14) }) },
            { "non-finite tempo is taken as 120", 48000, repeat ({ 2000, 100.0f, reference::HostTransport { notANumber, 0.0, true } }, 1) },
            { "infinite tempo is taken as 120", 48000, playing (48000, infinity, 0.0, { 3000 }) },
            { "non-finite position fires no beat",
              48000, concat ({ repeat ({ 2000, 100.0f, reference::HostTransport { 120.0, notANumber, true } }, 2),
                               repeat ({ 2000, 100.0f, reference::HostTransport { 120.0, infinity, true } }, 2),
                               playing (48000, 120, 2.0, { 30000 }) }) },
            // The slowest beat at the highest common rate: the release's
            // exponential over 1.15 million samples, then rest.
            { "20 bpm at 384 kHz, a whole beat and on", 384000, playing (384000, 20, 0.0003, std::vector<int> (150, 8192)) },
            { "400 bpm at 8 kHz, several beats in a block", 8000, playing (8000, 400, 0.3001, { 8192, 8192, 5000, 3, 1, 8192 }) },
            { "stopped while mix moves: new ramps at rest",
              48000, concat ({ repeat ({ 512, 100.0f, stopped }, 3), repeat ({ 100, 50.0f, stopped }, 3),
                               repeat ({ 7, 0.0f, stopped }, 5), repeat ({ 700, 75.0f, stopped }, 2) }) },
        };
    }

    // Beats exactly on samples in the middle of blocks, where only the engine's
    // own rounding says which sample fires: the sample-by-sample rules, not the
    // exact model, are the answer here.
    std::vector<Scenario> beatsOnSamples()
    {
        // In the first row beats come every 24000 samples. The second block starts at 23999, so it
        // has a beat on its sample 1 and another, at 48000, on its last sample. The block of one
        // sample is number 96000, itself a beat. At 1 Hz and 400 bpm the position moves 6.67 beats
        // a sample, so whole beats are skipped over between samples.
        return {
            { "from 0 at 120 bpm, beats on samples mid-block", 48000, playing (48000, 120, 0.0, { 23999, 24002, 47999, 1, 30000 }) },
            { "from 0 at 125 bpm, 44.1 kHz, odd blocks", 44100, playing (44100, 125, 0.0, { 333, 4096, 8192, 8192, 8192, 8192, 8192, 77 }) },
            { "a beat on the last sample of a block", 48000, playing (48000, 120, 1.0, { 24001, 24001, 1, 23998 }) },
            // Rates so low that a segment of the envelope, or a whole beat, is
            // shorter than a sample.
            { "1 Hz at 400 bpm: a beat on every sample", 1, playing (1, 400, 0.5, { 1, 5, 64 }) },
            { "50 Hz at 20 bpm", 50, playing (50, 20, 0.01, { 3, 200, 64, 1 }) },
        };
    }

    // The host's answer for one block, as the play head gives it.
    juce::AudioBuffer<float> hostBlock (ProcessorHarness& host, const Block& block)
    {
        host.setMix (block.mix);
        // Set for each block, so a null play head from one block does not stay for the next.
        host.processor.setPlayHead (block.noPlayHead ? nullptr : &host.playHead);

        if (block.transport)
            host.playHead.set (block.transport->bpm, block.transport->ppq, block.transport->playing);
        else
            host.playHead.setNoPosition();

        // Comes last: mix and transport must be in place before the processor runs the block.
        return host.processOnes (block.numSamples);
    }

    // Runs one scenario through the processor and the model, block by block.
    void runScenario (const Scenario& s)
    {
        SCOPED_TRACE (s.name);

        // Processor and model are both new for each scenario, so no ramp or beat leaks in from the
        // one before.
        ProcessorHarness host (s.sampleRate);
        reference::Ducker model;
        model.prepare (s.sampleRate);

        // Only for the failure message, which gives the sample's place in the whole scenario as
        // well as in its block.
        size_t firstSampleOfBlock = 0;
        for (size_t b = 0; b < s.blocks.size(); ++b)
        {
            const auto& block = s.blocks[b];
            const auto out = hostBlock (host, block);
            // The model has no notion of a missing play head; the empty `transport` of those
            // blocks gives it the same case as no position.
            const auto expected = model.process (block.numSamples, block.mix, block.transport);

            for (int i = 0; i < block.numSamples; ++i)
            {
                for (int c = 0; c < 2; ++c)
                {
                    const auto actual = out.getSample (c, i);
                    if (std::abs (actual - expected.gains[(size_t) i]) > gainTolerance)
                    {
                        ADD_FAILURE() << "first differing sample: block " << b << ", sample " << i
                                      << " (overall " << firstSampleOfBlock + (size_t) i << "), channel " << c
                                      << ": gain " << actual << ", expected " << expected.gains[(size_t) i];
                        // One difference is enough. State carries on, so later samples would
                        // mostly repeat the same failure. Only this scenario ends; the caller goes
                        // on to the next.
                        return;
                    }
                }
            }

            // Read after the block, when both values have been published. For an empty block the
            // sample loop does nothing, so these two checks are its whole test.
            EXPECT_NEAR (host.processor.displayPhase.load(), expected.publishedPhase, 1.0e-7f) << "block " << b;
            EXPECT_NEAR (host.processor.displayGainReduction.load(), expected.publishedReduction, gainTolerance) << "block " << b;
            firstSampleOfBlock += (size_t) block.numSamples;
        }
    }
}

TEST (Engine, GainMatchesTheReferenceModelSampleBySample)
{
    for (const auto& s : scenarios())
        runScenario (s);
}

// Compares for equality, with no tolerance, so even a reordered floating-point operation in the
// engine can fail here. That strictness is also what lets the scenarios with beats exactly on
// samples join in: both sides must round a position alike to fire on the same sample.
TEST (Engine, RunsOfSamplesGiveWhatTheRulesGiveSampleBySampleToTheLastBit)
{
    auto all = scenarios();
    for (auto& s : beatsOnSamples())
        all.push_back (std::move (s));

    for (const auto& s : all)
    {
        SCOPED_TRACE (s.name);
        ProcessorHarness host (s.sampleRate);
        plain::SampleBySampleEngine plainEngine;
        plainEngine.prepare (s.sampleRate);

        for (size_t b = 0; b < s.blocks.size(); ++b)
        {
            const auto& block = s.blocks[b];
            const auto out = hostBlock (host, block);
            // Read back from the processor after the block has set it, so that the plain engine
            // works from the very value the processor holds. A mix that differed in its last bit
            // could change the gains.
            const auto mixAsHeld = mixOf (host.processor);
            const auto expected = plainEngine.process (block.numSamples, mixAsHeld, block.noPlayHead ? std::nullopt : block.transport);

            for (int i = 0; i < block.numSamples; ++i)
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ (out.getSample (c, i), expected.gains[(size_t) i]) << "block " << b << ", sample " << i << ", channel " << c;

            ASSERT_EQ (host.processor.displayPhase.load(), expected.publishedPhase) << "block " << b;
            ASSERT_EQ (host.processor.displayGainReduction.load(), expected.publishedReduction) << "block " << b;
        }
    }
}

TEST (Engine, ReferenceModelSeesEveryWholeBeatExactlyOnce)
{
    // The model itself, on the known answers: at 120 bpm and 48 kHz a beat every
    // 24000 samples from position 0; a block starting on a beat fires at sample 0 only.
    reference::Ducker model;
    model.prepare (48000);
    // 72001 is three beats of 24000 samples and one more, which puts the fourth beat on the
    // block's last sample.
    const auto result = model.process (72001, 100.0f, reference::HostTransport { 120.0, 0.0, true });
    EXPECT_EQ (result.beats, (std::vector<int> { 0, 24000, 48000, 72000 }));

    const auto onBeat = model.process (3, 100.0f, reference::HostTransport { 120.0, 4.0, true });
    EXPECT_EQ (onBeat.beats, (std::vector<int> { 0 }));
}

TEST (Engine, KnownAnswersOfTheDuck)
{
    // Published values at known points, independent of any model.
    ProcessorHarness host (48000);

    // Stopped: one 5 ms ramp (240 samples) from 1 down to the resting gain 1 - e^-5.5.
    host.playHead.set (120.0, 0.0, false);
    // Twice the ramp's length, so the second half shows that the gain stays put once it has
    // arrived.
    auto out = host.processOnes (480);
    const auto rest = 1.0f - std::exp (-5.5f);
    // The first sample is already one step down the ramp, not still at 1.
    EXPECT_NEAR (out.getSample (0, 0), 1.0f - (1.0f - rest) / 240.0f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (0, 239), rest, 1.0e-6f);
    EXPECT_EQ (out.getSample (0, 479), out.getSample (0, 239));
    EXPECT_NEAR (host.processor.displayGainReduction.load(), 0.0040868f, 1.0e-6f);
    // Phase 1 is the end of a beat, where the envelope rests.
    EXPECT_EQ (host.processor.displayPhase.load(), 1.0f);

    // Playing from a beat: by the end of the hold (1440 samples) the gain is 0.
    host.playHead.set (120.0, 1.0, true);
    out = host.processOnes (1440);
    EXPECT_NEAR (out.getSample (0, 1439), 0.0f, 1.0e-6f);
    EXPECT_NEAR (host.processor.displayGainReduction.load(), 1.0f, 1.0e-6f);
    // The phase counts all 1440 samples: 1440 / 24000 = 0.06. One sample is about 0.00004 of a
    // beat, more than the tolerance, so a count that is off by one fails.
    EXPECT_NEAR (host.processor.displayPhase.load(), 1440.0f / 24000.0f, 1.0e-5f);

    // An empty block keeps the phase and publishes no reduction.
    const auto phase = host.processor.displayPhase.load();
    host.processOnes (0);
    EXPECT_EQ (host.processor.displayPhase.load(), phase);
    EXPECT_EQ (host.processor.displayGainReduction.load(), 0.0f);
}

TEST (Engine, SidechainChannelsAreClearedAndMainChannelsShareTheGain)
{
    using Set = juce::AudioChannelSet;

    struct Case { const char* name; Set main; int mainChannels; };
    for (const auto& c : { Case { "stereo + stereo side-chain", Set::stereo(), 2 }, Case { "mono + stereo side-chain", Set::mono(), 1 } })
    {
        SCOPED_TRACE (c.name);
        LumoDraveAudioProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { c.main, Set::stereo() };
        layout.outputBuses = { c.main };
        // Must succeed before the processor is prepared: the channel count and the buffer below
        // follow from this layout.
        ASSERT_TRUE (processor.setBusesLayout (layout));

        FakePlayHead playHead;
        playHead.set (120.0, 0.0, true);
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000, 1024);

        const auto total = processor.getTotalNumInputChannels();
        ASSERT_EQ (total, c.mainChannels + 2);

        juce::AudioBuffer<float> buffer (total, 1024);
        // The side-chain channels get 0.5 as well, so the zeros expected there later can only come
        // from the processor clearing them.
        for (int ch = 0; ch < total; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 1024);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int i = 0; i < 1024; ++i)
        {
            // Starts at 1 because channel 0 is the one compared with; for mono the loop has
            // nothing to do.
            for (int ch = 1; ch < c.mainChannels; ++ch)
                ASSERT_EQ (buffer.getSample (ch, i), buffer.getSample (0, i)) << "sample " << i;
            for (int ch = c.mainChannels; ch < total; ++ch)
                ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << "side-chain channel " << ch << ", sample " << i;
        }
        // Sample 1023 is still before the end of the hold at 1440, so the release has not begun to
        // bring the gain back up.
        EXPECT_LT (buffer.getSample (0, 1023), 0.25f); // ducked well below the input's 0.5
    }
}

TEST (Engine, MidiPassesThroughUntouched)
{
    ProcessorHarness host (48000);
    // Playing from 0 puts a beat in the same block as the events, so the engine is at work while
    // they pass.
    host.playHead.set (120.0, 0.0, true);

    host.midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    host.midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 99), 100);
    // A copy, taken first, because the processor is given host.midi itself and could change it.
    const juce::MidiBuffer before = host.midi;

    host.processOnes (256);

    // ASSERT, because the loop below moves `a` once for each event of `before` and would run past
    // the end of a shorter buffer.
    ASSERT_EQ (host.midi.getNumEvents(), before.getNumEvents());
    auto a = host.midi.begin();
    for (const auto m : before)
    {
        const auto actual = *a++;
        EXPECT_EQ (actual.samplePosition, m.samplePosition);
        EXPECT_EQ (actual.getMessage().getDescription(), m.getMessage().getDescription());
    }
}

TEST (Engine, PrepareToPlayPutsTheEngineAtRestWithUnityGain)
{
    ProcessorHarness host (48000);
    host.playHead.set (120.0, 0.0, true);
    host.processOnes (1000); // mid-beat, deeply ducked

    // Preparing again at another rate has to drop the beat under way and the ducked gain. At 44.1
    // kHz, 5 ms is 220.5 samples, of which the ramp takes 220 whole ones.
    host.processor.prepareToPlay (44100, 512);
    // Stopped, so no new beat starts and the one sample shows only the state that preparing left.
    host.playHead.set (120.0, 0.5, false);
    const auto out = host.processOnes (1);

    // One step of a 220-sample ramp from unity towards the resting gain.
    EXPECT_NEAR (out.getSample (0, 0), 1.0f - std::exp (-5.5f) / 220.0f, 1.0e-6f);
    // Still at rest: had the interrupted beat lived on, the phase would be below 1.
    EXPECT_EQ (host.processor.displayPhase.load(), 1.0f);
}

TEST (Engine, OddSampleRatesFromTheHostStillGiveFiniteGains)
{
    // Zero, negative, not a number, infinite, then one far too low and one far too high. Each gets
    // its own processor, and 2048 samples with a beat at the start.
    for (const auto rate : { 0.0, -48000.0, notANumber, infinity, 1.0, 1.0e9 })
    {
        ProcessorHarness host (rate);
        host.playHead.set (120.0, 0.0, true);
        const auto out = host.processOnes (2048);
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const auto g = out.getSample (0, i);
            // The gain need not be right at such rates, only finite and within 0 to 1.
            ASSERT_TRUE (std::isfinite (g) && g >= 0.0f && g <= 1.0f) << "rate " << rate << ", sample " << i;
        }
    }
}
