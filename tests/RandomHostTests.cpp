// A randomized host: seeded, reproducible sessions of thousands of blocks in which
// everything a host may do between blocks changes at random, checked block by
// block against the reference model and against the plug-in's promises.
//
// Long runs and replays (see README):
//   LUMODRAVE_RANDOM_HOST_SEED=<n>      replay one seed
//   LUMODRAVE_RANDOM_HOST_SEEDS=<n>     how many seeds, counting up from the first (default 6)
//   LUMODRAVE_RANDOM_HOST_BLOCKS=<n>    blocks per seed (default 800)

#include "helpers/FakePlayHead.h"
#include "helpers/ProcessorAccess.h"
#include "helpers/SeededDice.h"
#include "helpers/ReferenceDucker.h"
#include "helpers/SampleBySampleEngine.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>

namespace
{
    // Promised to the processor in prepareToPlay and used to size the buffers, so chooseBlockSize
    // must not return more than this.
    constexpr int maximumBlockSize = 8192;
    // How far the processor may stray from the reference model. The comparison with the
    // sample-by-sample engine uses no tolerance.
    constexpr float gainTolerance = 1.0e-6f;
    constexpr float phaseTolerance = 1.0e-7f;

    struct Settings
    {
        std::uint64_t firstSeed = 1;
        int seeds = 6;
        int blocksPerSeed = 800;
    };

    // Gives nothing when the variable is unset or empty, so the caller keeps its default. Text
    // that does not begin with a number reads as 0.
    std::optional<std::uint64_t> environmentNumber (const char* name)
    {
        if (const auto* text = std::getenv (name); text != nullptr && *text != 0)
            return std::strtoull (text, nullptr, 10);
        return std::nullopt;
    }

    // The order matters: naming one seed sets the count to 1, and a count given as well then
    // overrides that, so the two together run a range that starts at the named seed.
    Settings settingsFromEnvironment()
    {
        Settings settings;
        if (const auto seed = environmentNumber ("LUMODRAVE_RANDOM_HOST_SEED"))
        {
            settings.firstSeed = *seed;
            settings.seeds = 1;
        }
        if (const auto seeds = environmentNumber ("LUMODRAVE_RANDOM_HOST_SEEDS"))
            settings.seeds = (int) *seeds;
        if (const auto blocks = environmentNumber ("LUMODRAVE_RANDOM_HOST_BLOCKS"))
            settings.blocksPerSeed = (int) *blocks;
        return settings;
    }

    //==============================================================================
    using Set = juce::AudioChannelSet;

    // The main set serves as both the input and the output bus; the side-chain is an input only.
    struct Layout
    {
        const char* name;
        Set main, sidechain;
    };

    // An entry's place in this list is also its bit in Totals::layoutsUsed, so the list must not
    // outgrow the bits of an unsigned.
    const std::vector<Layout> acceptedLayouts {
        { "mono", Set::mono(), Set::disabled() },
        { "mono + mono side-chain", Set::mono(), Set::mono() },
        { "mono + stereo side-chain", Set::mono(), Set::stereo() },
        { "stereo", Set::stereo(), Set::disabled() },
        { "stereo + mono side-chain", Set::stereo(), Set::mono() },
        { "stereo + stereo side-chain", Set::stereo(), Set::stereo() },
    };

    // Where the simulated host's transport really is.
    struct Transport
    {
        // In beats. It moves on at the end of each block while playing, and it also jumps, wraps
        // in the loop or returns to zero in changeHostState.
        double ppq = 0.0;
        double tempo = 120.0;  // whole beats per minute
        bool playing = true;
        bool looping = false;
        double loopStart = 0.0, loopEnd = 4.0;
    };

    // What the host tells the plug-in for one block.
    struct Report
    {
        // A missing play head and a play head without a position are separate cases, since the
        // processor meets them through different calls.
        bool hasPlayHead = true;
        std::optional<reference::HostTransport> position;  // nothing: no position this block
    };

    // The tempo used to look for ambiguous beats: a missing, NaN or infinite one counts as 120,
    // and the rest are limited to 20..400, so a reported 1000 gives 400.
    double tempoTheEngineFollows (const Report& report)
    {
        auto tempo = 120.0;
        if (report.position && report.position->bpm && std::isfinite (*report.position->bpm))
            tempo = *report.position->bpm;
        return std::clamp (tempo, 20.0, 400.0);
    }

    // True when a whole beat falls within a hair of a sample of the block other than
    // its first. There the exact answer and the engine's double-precision position
    // may disagree by one sample through rounding alone; which of the two fires is
    // not defined, so the host steers clear of such positions. (The block's own
    // first sample is exact: its position is the one the host reports.)
    bool beatLandsWithinAHairOfASample (double ppq, double tempo, int sampleRate, int numSamples)
    {
        constexpr long double hair = 1.0e-9L;  // beats; the engine's rounding stays below 1e-12 here
        // Beats per sample: 120 beats per minute at 48000 Hz gives 120 / 2880000, about 0.0000417.
        const auto perSample = (long double) tempo / (60.0L * sampleRate);

        // Begins one sample before the block, so a beat close to that position counts as ambiguous
        // too.
        for (int i = -1; i < numSamples; ++i)
        {
            if (i == 0)
                continue;
            const auto position = (long double) ppq + perSample * i;
            // Both sides of a beat count: a fraction near 0 lies just after it, one near 1 just
            // before it.
            const auto fraction = position - std::floor (position);
            if (fraction < hair || 1.0L - fraction < hair)
                return true;
        }
        return false;
    }

    bool isSubnormal (float x) { return std::fpclassify (x) == FP_SUBNORMAL; }

    // A float in full, for reports where the last bit matters.
    std::string exactly (float x)
    {
        // Nine significant digits are enough to tell any two floats apart, and the hexadecimal
        // form shows the exact bits.
        char text[64];
        std::snprintf (text, sizeof (text), "%.9g (%a)", (double) x, (double) x);
        return text;
    }

    // Summed over all seeds, as every Session adds to the same object. The last test assertions
    // read it to see whether the sessions were varied enough.
    struct Totals
    {
        long long blocks = 0, samples = 0, beats = 0, bypassed = 0, nudged = 0, runs = 0;
        unsigned layoutsUsed = 0;
    };

    //==============================================================================
    // One seed's session: runs of blocks, each run with its own bus layout and
    // sample rate, prepared the way a host prepares.
    class Session
    {
    public:
        Session (std::uint64_t seedToUse, Totals& totalsToUse)
            : seed (seedToUse), dice (seedToUse), totals (totalsToUse)
        {
            // Layouts are dealt from a shuffled list instead of drawn afresh each time, so none
            // repeats until all have had a run.
            for (size_t i = 0; i < acceptedLayouts.size(); ++i)
                layoutOrder.push_back (i);
            dice.shuffle (layoutOrder);
        }

        // Returns a description of the first broken promise, or nothing.
        std::optional<std::string> run (int numBlocks)
        {
            // A run lasts 20 to 200 blocks, and the last one is cut to what remains. If startRun
            // fails, the inner loop runs no block and the outer one ends.
            while (numBlocks > 0 && ! failure)
            {
                startRun();
                const auto blocksInRun = std::min (numBlocks, dice.between (20, 200));
                for (int b = 0; b < blocksInRun && ! failure; ++b)
                    runBlock();
                numBlocks -= blocksInRun;
            }
            return failure;
        }

    private:
        // Prepares the processor and both references together, so all three start the run from the
        // same point. Mix, bypass and transport are left as the previous run had them, as in a
        // host that only changes its audio settings.
        void startRun()
        {
            layout = &acceptedLayouts[layoutOrder[(size_t) runIndex % layoutOrder.size()]];
            sampleRate = chooseSampleRate();
            ++runIndex;
            ++totals.runs;
            // The distance from the start of the list is the layout's index: the fourth entry sets
            // bit 3.
            totals.layoutsUsed |= 1u << (unsigned) (layout - acceptedLayouts.data());
            // Set before anything can fail, so that a refused layout is reported against this run
            // and not against the last block of the one before.
            context = "seed " + std::to_string (seed) + ", run " + std::to_string (runIndex) + " (" + layout->name
                    + ", " + std::to_string (sampleRate) + " Hz), preparing";

            // Buses are rearranged only between releasing and preparing, while the processor is
            // not set up to play.
            processor.releaseResources();
            juce::AudioProcessor::BusesLayout buses;
            buses.inputBuses = { layout->main, layout->sidechain };
            buses.outputBuses = { layout->main };
            if (! processor.setBusesLayout (buses))
                fail ("the processor refused an accepted layout");

            // prepareToPlay does not itself store the rate and block size in the base class, so a
            // host sets them first.
            processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
            processor.prepareToPlay (sampleRate, maximumBlockSize);
            model.prepare (sampleRate);
            plainEngine.prepare (sampleRate);
            blockInRun = 0;
        }

        // Mostly the usual rates, otherwise any whole number of hertz in the same span, so that
        // rounding is also tried at rates that divide nothing evenly.
        int chooseSampleRate()
        {
            static const std::vector<int> common { 8000, 11025, 16000, 22050, 32000, 44100, 48000,
                                                   88200, 96000, 176400, 192000, 352800, 384000 };
            return dice.chance (0.7) ? dice.pick (common) : dice.between (8000, 384000);
        }

        // One roll picks the class: 5% empty blocks, 5% of the full size, 25% up to 64 samples,
        // 40% up to 2048 and 25% larger. Empty blocks go through the same checks as the others.
        int chooseBlockSize()
        {
            const auto r = dice.unit();
            if (r < 0.05) return 0;
            if (r < 0.10) return maximumBlockSize;
            if (r < 0.35) return dice.between (1, 64);
            if (r < 0.75) return dice.between (65, 2048);
            return dice.between (2049, maximumBlockSize - 1);
        }

        // Whole numbers only. One in five falls outside the 20..400 that tempoTheEngineFollows
        // allows, which makes the reported positions move at another speed than the followed
        // tempo.
        double chooseTempo()
        {
            const auto r = dice.unit();
            if (r < 0.8) return dice.between (40, 300);
            if (r < 0.9) return dice.between (1, 19);   // slower than the engine follows
            return dice.between (401, 2000);            // faster than it follows
        }

        // A whole beat, a point in a count-in, or anywhere in the song; never within
        // a millionth of a beat after zero, where positions have no meaning to a host.
        double choosePosition()
        {
            // A quarter of the positions are whole beats, a quarter lie in the four beats before
            // zero, and the rest reach up to 4096. For the count-in, -1 plus a fraction of 0.25
            // gives -0.75.
            const auto r = dice.unit();
            if (r < 0.25) return dice.between (0, 64);
            const auto fraction = 1.0e-6 + dice.unit() * (1.0 - 2.0e-6);
            if (r < 0.5) return -dice.between (1, 4) + fraction;
            return dice.between (0, 4095) + fraction;
        }

        // Each change has its own small chance per block, so several can fall on the same block.
        // The loop comes last, so that a position which has just jumped past the loop's end is
        // wrapped before it is reported.
        void changeHostState()
        {
            if (dice.chance (0.15))
            {
                // Either a chosen value or one from -10 to 110, so the mix is also asked to leave
                // its range. runBlock reads back what the processor made of it.
                const auto percent = dice.chance (0.3) ? dice.pick (std::vector<float> { 0.0f, 37.5f, 50.0f, 100.0f })
                                                       : (float) (dice.unit() * 120.0 - 10.0);
                setMix (processor, percent);
            }

            // Bypass now and then, for a few blocks at a time.
            if (dice.chance (bypassed ? 0.15 : 0.015))
                bypassed = ! bypassed;

            if (dice.chance (0.025))
                transport.tempo = chooseTempo();

            // Jumps happen whether or not the transport is playing, forwards or backwards.
            if (dice.chance (0.02))
                transport.ppq = choosePosition();

            // Mostly playing: stops are short.
            if (dice.chance (transport.playing ? 0.01 : 0.1))
            {
                // With these chances a stretch of playing lasts about 100 blocks on average and a
                // stop about 10.
                transport.playing = ! transport.playing;
                if (! transport.playing && dice.chance (0.3))
                    transport.ppq = 0.0;  // hosts that return to the start on stop
            }

            if (dice.chance (0.01))
            {
                // New bounds are drawn on switching off as well as on. The length is at least one
                // beat, which keeps the divisor of the fmod below from being zero.
                transport.looping = ! transport.looping;
                transport.loopStart = dice.between (0, 16);
                transport.loopEnd = transport.loopStart + dice.between (1, 8);
            }

            // Wrapping happens between blocks only. Half the time the overshoot is dropped,
            // otherwise it is carried over: with a loop from 0 to 4, position 9.5 becomes fmod
            // (5.5, 4) = 1.5.
            if (transport.looping && transport.ppq >= transport.loopEnd)
                transport.ppq = dice.chance (0.5) ? transport.loopStart
                                                  : transport.loopStart + std::fmod (transport.ppq - transport.loopEnd,
                                                                                     transport.loopEnd - transport.loopStart);
        }

        // Only the report is spoiled; the transport itself keeps its true values and carries on,
        // so the next intact report shows where the song has got to meanwhile.
        Report report()
        {
            Report r;
            r.hasPlayHead = ! dice.chance (0.01);
            if (! r.hasPlayHead || dice.chance (0.015))
                return r;

            reference::HostTransport position;
            position.playing = transport.playing;
            position.bpm = transport.tempo;
            position.ppq = transport.ppq;

            // A single roll, so at most one field is spoiled per block: 4% lose the tempo or get a
            // useless one, 3% the position, and the other 93% stay intact.
            const auto glitch = dice.unit();
            if (glitch < 0.02)      position.bpm.reset();
            else if (glitch < 0.03) position.bpm = std::numeric_limits<double>::quiet_NaN();
            else if (glitch < 0.04) position.bpm = std::numeric_limits<double>::infinity();
            else if (glitch < 0.06) position.ppq.reset();
            else if (glitch < 0.07) position.ppq = std::numeric_limits<double>::quiet_NaN();

            r.position = position;
            return r;
        }

        // Moves the host off positions where the firing sample is not defined (see
        // beatLandsWithinAHairOfASample); counted, so the report can say how often.
        void steerClearOfAmbiguousBeats (Report& r, int numSamples)
        {
            // Without a position, or while stopped, the report is left as it is.
            if (! r.position || ! r.position->ppq || ! r.position->playing)
                return;

            // A reference into the report, so the nudge below changes what the processor and both
            // references are told.
            auto& ppq = *r.position->ppq;
            if (! std::isfinite (ppq) || ppq < 0.0)
                return;

            const auto tempo = tempoTheEngineFollows (r);
            if (! beatLandsWithinAHairOfASample (ppq, tempo, sampleRate, numSamples))
                return;

            ++totals.nudged;
            // A step is a hundred times the hair, so one usually suffices. The check is repeated
            // because the step may bring another sample of the block close to a beat.
            while (beatLandsWithinAHairOfASample (ppq, tempo, sampleRate, numSamples))
                ppq += 1.0e-7;
            // The transport moves along, or the next block's position would fall slightly behind
            // where this one ended and look like a small jump back.
            transport.ppq = ppq;
        }

        // Has to write every sample of every channel, since the buffer is resized without being
        // cleared and may hold the previous block's output.
        void fillInput (int mainChannels)
        {
            const auto n = buffer.getNumSamples();
            for (int i = 0; i < n; ++i)
                buffer.setSample (0, i, 1.0f);  // channel 0 carries the gain itself

            // Further main channels: a signal spanning large values and tiny normal
            // ones, whose products with small gains would be subnormal unless flushed.
            for (int c = 1; c < mainChannels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, (float) ((dice.unit() * 2.0 - 1.0) * std::pow (10.0, dice.between (-37, 30))));

            // The side-chain: whatever the host routes there, garbage included.
            const auto garbage = dice.chance (0.2);
            // Neither reference is given the side-chain, so a gain that depended on it would show
            // up as a mismatch. In one block out of five about half of its samples are NaN.
            for (int c = mainChannels; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, garbage && dice.chance (0.5) ? std::numeric_limits<float>::quiet_NaN()
                                                                         : (float) (dice.unit() * 2.0 - 1.0));
        }

        // Plays one block: the host's state changes, the report is settled, the buffer is filled
        // and copied, the processor runs, the result is checked and the transport moves on. The
        // report must be final before the play head is set, because the processor and the
        // references have to be given the same position.
        void runBlock()
        {
            changeHostState();
            const auto numSamples = chooseBlockSize();
            auto r = report();
            steerClearOfAmbiguousBeats (r, numSamples);

            // The play head object is reused, so the last block's position is wiped first;
            // otherwise a block without one would repeat it.
            playHead.setNoPosition();
            if (r.position)
                playHead.set (r.position->bpm, r.position->ppq, r.position->playing);
            processor.setPlayHead (r.hasPlayHead ? &playHead : nullptr);

            const auto mainChannels = layout->main.size();
            const auto channels = processor.getTotalNumInputChannels();
            // The buffers were made for four channels of the maximum size, so this only changes
            // their shape and allocates nothing new.
            buffer.setSize (channels, numSamples, false, false, true);
            fillInput (mainChannels);
            // Processing works in place, so the checks need a copy of what went in.
            input.makeCopyOf (buffer, true);

            // Read back from the processor instead of remembered from setMix, so that both
            // references work with the value it really holds after snapping and limiting.
            const auto mix = mixOf (processor);
            // Kept for checkBypassed, which requires both display values to be the same after a
            // bypassed block.
            const auto phaseBefore = processor.displayPhase.load();
            const auto reductionBefore = processor.displayGainReduction.load();

            std::ostringstream block;
            // Written before processing so that a failure in any of the checks carries the full
            // circumstances. The position is printed with 17 decimals because a beat can hang on
            // its last digits.
            block << "seed " << seed << ", run " << runIndex << " (" << layout->name << ", " << sampleRate
                  << " Hz), block " << blockInRun << " of " << numSamples << " samples, mix " << mix
                  << (bypassed ? ", bypassed" : "") << ", play head: ";
            if (! r.hasPlayHead)            block << "none";
            else if (! r.position)          block << "no position";
            else
                block << "bpm " << (r.position->bpm ? std::to_string (*r.position->bpm) : "-")
                      << ", ppq " << (r.position->ppq ? juce::String (*r.position->ppq, 17).toStdString() : "-")
                      << (r.position->playing ? ", playing" : ", stopped");
            context = block.str();

            if (bypassed)
            {
                // Neither reference is run here. When bypass ends, the processor must continue
                // from where it stood before, or the following blocks will differ from both.
                processor.processBlockBypassed (buffer, midi);
                checkBypassed (mainChannels, phaseBefore, reductionBefore);
                ++totals.bypassed;
            }
            else
            {
                processor.processBlock (buffer, midi);
                const auto expected = model.process (numSamples, mix, r.hasPlayHead ? r.position : std::nullopt);
                // The model is checked first and only the first failure is kept, so a report from
                // the sample-by-sample check means that the model agreed within its tolerance.
                checkProcessed (mainChannels, expected);
                checkSampleBySample (plainEngine.process (numSamples, mix, r.hasPlayHead ? r.position : std::nullopt));
                totals.beats += (long long) expected.beats.size();
            }

            // Uses the true tempo, not the reported or limited one, and applies to bypassed blocks
            // too. At 120 beats per minute and 48000 Hz, 480 samples add 480 * 120 / 2880000 =
            // 0.02 beats.
            if (transport.playing)
                transport.ppq += numSamples * transport.tempo / (60.0 * sampleRate);

            ++blockInRun;
            ++totals.blocks;
            totals.samples += numSamples;
        }

        // Reads the gain from channel 0, whose input was 1.0 throughout, compares it with the
        // model, then requires the other main channels to be their input times that same gain and
        // the side-chain channels to be zero.
        void checkProcessed (int mainChannels, const reference::BlockResult& expected)
        {
            for (int i = 0; i < buffer.getNumSamples() && ! failure; ++i)
            {
                const auto gain = buffer.getSample (0, i);
                // Phrased as not being inside the range, so that NaN, for which both comparisons
                // are false, fails as well.
                if (! (gain >= 0.0f && gain <= 1.0f) || isSubnormal (gain))
                    return fail ("sample " + std::to_string (i) + ": gain " + std::to_string (gain) + " outside 0..1 or subnormal");

                if (std::abs (gain - expected.gains[(size_t) i]) > gainTolerance)
                    return fail ("sample " + std::to_string (i) + ": gain " + std::to_string (gain) + ", the model says "
                                 + std::to_string (expected.gains[(size_t) i]) + beatsNear (expected, i));

                for (int c = 1; c < mainChannels; ++c)
                {
                    const auto product = input.getSample (c, i) * gain;
                    // Subnormal products are expected as zero: an input of 1e-37 at a gain of 0.01
                    // would be 1e-39, below the smallest normal float. The rest must match
                    // exactly.
                    const auto wanted = isSubnormal (product) ? 0.0f : product;
                    const auto actual = buffer.getSample (c, i);

                    // A product that rounds up to the smallest normal float may lie just
                    // below it exactly, and flush-to-zero hardware takes that to 0.
                    const bool atTheFlushEdge = std::abs (product) == std::numeric_limits<float>::min() && actual == 0.0f;

                    if ((actual != wanted && ! atTheFlushEdge) || isSubnormal (actual))
                        return fail ("channel " + std::to_string (c) + ", sample " + std::to_string (i) + ": "
                                     + exactly (actual) + " instead of input x gain " + exactly (wanted) + " (input "
                                     + exactly (input.getSample (c, i)) + ", gain " + exactly (gain) + ")");
                }

                // Negative zero compares equal to zero, so its sign bit is tested separately;
                // cleared means positive zero.
                for (int c = mainChannels; c < buffer.getNumChannels(); ++c)
                    if (buffer.getSample (c, i) != 0.0f || std::signbit (buffer.getSample (c, i)))
                        return fail ("side-chain channel " + std::to_string (c) + " not cleared at sample " + std::to_string (i));
            }

            // Outside the loop, so the published values are checked for an empty block too.
            checkPublished (expected.publishedPhase, expected.publishedReduction);
        }

        // The runs the engine works in give what its rules give one sample at
        // a time, to the last bit.
        void checkSampleBySample (const plain::Block& expected)
        {
            // Compared with plain inequality, since this engine is expected to do the same
            // arithmetic and not merely come close.
            for (int i = 0; i < buffer.getNumSamples() && ! failure; ++i)
                if (buffer.getSample (0, i) != expected.gains[(size_t) i])
                    return fail ("sample " + std::to_string (i) + ": gain " + exactly (buffer.getSample (0, i))
                                 + ", sample by sample " + exactly (expected.gains[(size_t) i]));

            if (! failure && (processor.displayPhase.load() != expected.publishedPhase
                              || processor.displayGainReduction.load() != expected.publishedReduction))
                fail ("published phase " + exactly (processor.displayPhase.load()) + " and reduction "
                      + exactly (processor.displayGainReduction.load()) + ", sample by sample "
                      + exactly (expected.publishedPhase) + " and " + exactly (expected.publishedReduction));
        }

        void checkBypassed (int mainChannels, float phaseBefore, float reductionBefore)
        {
            // Compares bits rather than values: a plain comparison would let a zero change its
            // sign unnoticed. Side-chain channels are not looked at, as bypass is held to no
            // promise about them here.
            for (int c = 0; c < mainChannels; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (std::memcmp (buffer.getReadPointer (c) + i, input.getReadPointer (c) + i, sizeof (float)) != 0)
                        return fail ("bypassed, yet channel " + std::to_string (c) + " changed at sample " + std::to_string (i));

            // The engine did not run: nothing new is published, and the model stands still too.
            if (processor.displayPhase.load() != phaseBefore || processor.displayGainReduction.load() != reductionBefore)
                fail ("bypassed, yet the display values changed");
        }

        void checkPublished (float phase, float reduction)
        {
            // An earlier failure says more than the published values that follow from it, so those
            // are not examined any further.
            if (failure)
                return;
            const auto publishedPhase = processor.displayPhase.load();
            const auto publishedReduction = processor.displayGainReduction.load();

            if (! (publishedPhase >= 0.0f && publishedPhase <= 1.0f) || ! (publishedReduction >= 0.0f && publishedReduction <= 1.0f))
                return fail ("published phase " + std::to_string (publishedPhase) + " or reduction "
                             + std::to_string (publishedReduction) + " outside 0..1");

            // A plain difference that does not wrap, so a phase of 1 where the model says 0 counts
            // as wrong.
            if (std::abs (publishedPhase - phase) > phaseTolerance)
                return fail ("published phase " + juce::String (publishedPhase, 9).toStdString() + ", the model says "
                             + juce::String (phase, 9).toStdString());

            if (std::abs (publishedReduction - reduction) > gainTolerance)
                fail ("published reduction " + std::to_string (publishedReduction) + ", the model says " + std::to_string (reduction));
        }

        // Lists the sample offsets at which the model started a beat, which shows whether a wrong
        // gain comes from a beat fired early, late or not at all.
        static std::string beatsNear (const reference::BlockResult& expected, int sample)
        {
            std::string text = " (the model's beats in this block:";
            for (auto b : expected.beats)
                text += " " + std::to_string (b);
            return text + (expected.beats.empty() ? " none" : "") + "; checked sample " + std::to_string (sample) + ")";
        }

        // Keeps the first failure only. Once it is set, the loops in run and in the checks stop,
        // so the processor is not driven on from a state already known to be wrong.
        void fail (const std::string& what)
        {
            if (! failure)
                failure = context + ": " + what;
        }

        std::uint64_t seed;
        SeededDice dice;
        // Owned by the test, and has to outlive the session.
        Totals& totals;

        // One processor serves the whole session, so whatever a run leaves behind is still there
        // when the next one prepares it.
        LumoDraveAudioProcessor processor;
        FakePlayHead playHead;
        juce::MidiBuffer midi;
        // Four channels is the most an accepted layout needs: stereo with a stereo side-chain.
        juce::AudioBuffer<float> buffer { 4, maximumBlockSize }, input { 4, maximumBlockSize };
        reference::Ducker model;
        plain::SampleBySampleEngine plainEngine;

        std::vector<size_t> layoutOrder;
        // Null until the first startRun, which run calls before any block.
        const Layout* layout = nullptr;
        int sampleRate = 44100, runIndex = 0, blockInRun = 0;
        Transport transport;
        bool bypassed = false;

        // What is being done at the moment; fail puts it in front of its message.
        std::string context;
        std::optional<std::string> failure;
    };
}

TEST (RandomHost, EveryBlockKeepsThePromisesAndMatchesTheModel)
{
    const auto settings = settingsFromEnvironment();
    Totals totals;
    int failedSeeds = 0;

    for (int s = 0; s < settings.seeds; ++s)
    {
        const auto seed = settings.firstSeed + (std::uint64_t) s;
        // A fresh session per seed: its dice, processor and references depend on no other seed,
        // which is what lets a failing seed be replayed alone. The remaining seeds still run after
        // one fails.
        Session session (seed, totals);
        if (const auto failure = session.run (settings.blocksPerSeed))
        {
            ++failedSeeds;
            // The block count belongs in the replay line, because a failure late in a long session
            // is not reached with the default count.
            ADD_FAILURE() << *failure << "\n  replay: LUMODRAVE_RANDOM_HOST_SEED=" << seed
                          << " LUMODRAVE_RANDOM_HOST_BLOCKS=" << settings.blocksPerSeed
                          << " lumodrave_tests --gtest_filter='RandomHost.*'";
        }
    }

    std::cout << "[ random host ] seeds " << settings.firstSeed << ".." << settings.firstSeed + (std::uint64_t) settings.seeds - 1
              << " (" << failedSeeds << " failed): " << totals.blocks << " blocks, " << totals.samples << " samples, "
              << totals.runs << " runs, " << totals.beats << " beats, " << totals.bypassed << " bypassed blocks, "
              << totals.nudged << " positions moved off an ambiguous beat" << std::endl;

    // The session must really have been the varied host it claims to be.
    if (settings.seeds * settings.blocksPerSeed >= 1000)
    {
        // With six layouts the full mask is 2^6 - 1 = 63. Shorter runs, such as a replay cut to a
        // few blocks, skip these expectations because they may not get round to everything.
        EXPECT_EQ (totals.layoutsUsed, (1u << acceptedLayouts.size()) - 1) << "not every accepted layout was used";
        EXPECT_GT (totals.beats, 0);
        EXPECT_GT (totals.bypassed, 0);
    }
}
