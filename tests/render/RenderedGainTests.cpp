/*
 * Checks the rendered samples against a separate reference model of the ducking. A constant signal
 * is rendered, so that the file is the gain curve itself, and the model is run over the same
 * blocks of position and tempo that the host would hand to the plug-in. The timeline given to the
 * renderer as arguments and the one given to the model have to be the same, which is why both come
 * from one Timeline value. The remaining tests compare renders with each other or with their
 * input: realtime with offline, bypass with the plain signal, and one file format with another.
 */
#include "HostTimeline.h"
#include "RendererProcess.h"
#include "../helpers/ReferenceDucker.h"

#include <gtest/gtest.h>

namespace
{
    // Neighbouring floats near 1.0 are about 1.2e-7 apart, so this allows a difference of roughly
    // eight such steps.
    constexpr float gainTolerance = 1.0e-6f;

    // The block size belongs to the case because it decides where the plug-in is told a new
    // position. The seconds are the length to render, not a position in beats.
    struct TransportCase
    {
        const char* name;
        model::Timeline timeline;
        int blockSize;
        double seconds;
    };

    // Writes six decimals and then drops what is not needed: 123.0 goes from "123.000000" to
    // "123." to "123". The zeros of 120 survive, because trimming stops at the dot. A value with
    // more than six decimals would be rounded here but not in the model, and the two would drift
    // apart.
    juce::String number (double value) { return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."); }

    // The renderer's command line for a timeline (all but its sample rate).
    juce::StringArray transportArguments (const model::Timeline& t, int blockSize)
    {
        juce::StringArray args { "--block", juce::String (blockSize), "--tempo", number (t.tempo), "--start", number (t.start) };
        if (! t.playing)
            args.add ("--stopped");
        if (t.loop)
            args.addArray ({ "--loop", number (t.loop->first) + ":" + number (t.loop->second) });
        // The option is repeated for each change, in the order of the timeline: a change to 97 at
        // beat 4.55 becomes "--tempo-change 4.55:97".
        for (const auto& [position, bpm] : t.tempoChanges)
            args.addArray ({ "--tempo-change", number (position) + ":" + number (bpm) });
        return args;
    }

    // The gain the model expects, sample by sample, through the host's blocks.
    std::vector<float> expectedGains (const std::vector<model::Block>& blocks, double sampleRate, bool playing, float mix,
                                      int* beatsFired = nullptr)
    {
        // One ducker serves all the blocks, since a gain curve begun in one block carries on into
        // the next.
        reference::Ducker ducker;
        ducker.prepare ((int) sampleRate);
        std::vector<float> gains;

        for (const auto& b : blocks)
        {
            const auto result = ducker.process (b.length, mix, reference::HostTransport { b.bpm, b.ppq, playing });
            gains.insert (gains.end(), result.gains.begin(), result.gains.end());
            // The count is added to and never reset, so the caller has to start it at zero.
            if (beatsFired != nullptr)
                *beatsFired += (int) result.beats.size();
        }

        return gains;
    }

    // While the transport plays on, each block starts later than the one before it; a block that
    // starts earlier marks a jump back to the loop's start. Starting at index 1 makes an empty
    // list or a single block give 0.
    int countLoopJumps (const std::vector<model::Block>& blocks)
    {
        int jumps = 0;
        for (size_t i = 1; i < blocks.size(); ++i)
            jumps += blocks[i].ppq < blocks[i - 1].ppq ? 1 : 0;
        return jumps;
    }

    // Compares every channel of the rendered file with the expected gain times `level`.
    void expectGains (const juce::AudioBuffer<float>& rendered, double sampleRate, const std::vector<float>& gains, float level)
    {
        // The lengths have to match before the loops below use a sample's index to look up its
        // gain.
        ASSERT_EQ ((size_t) rendered.getNumSamples(), gains.size());

        for (int channel = 0; channel < rendered.getNumChannels(); ++channel)
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                if (std::abs (rendered.getSample (channel, i) - level * gains[(size_t) i]) > gainTolerance)
                {
                    ADD_FAILURE() << "first differing sample " << i << " (" << i / sampleRate << " s), channel " << channel
                                  << ": " << rendered.getSample (channel, i) << ", expected " << level * gains[(size_t) i];
                    // Stops at the first difference: once the curves part, thousands of samples
                    // could differ and bury the one that tells where it began.
                    return;
                }
    }
}

TEST (RenderedGain, FollowsTheReferenceModelThroughLoopsAndTempoChanges)
{
    // Loop points and tempos are picked so that no whole beat falls exactly on a
    // sample inside a block (checked below), where the answer would be ambiguous.
    const TransportCase cases[] = {
        { "loop with a tempo change inside it", { 48000.0, 123.0, 0.3, true, { { 2.7, 6.3 } }, { { 4.55, 97.0 } } }, 512, 12.0 },
        { "count-in into a loop, odd blocks, 44.1 kHz", { 44100.0, 90.0, -1.3713, true, { { 0.6117, 3.2093 } }, {} }, 333, 6.0 },
        { "tempo changes back and forth, no loop", { 96000.0, 140.0, 0.0137, true, {}, { { 2.5, 71.0 }, { 5.25, 177.0 } } }, 1024, 5.0 },
        { "stopped: no beat, the engine rests", { 48000.0, 120.0, 2.5, false, {}, {} }, 256, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;

        auto args = transportArguments (c.timeline, c.blockSize);
        // A level of 0 dB is a constant 1.0, so the rendered samples are the gains themselves and
        // are compared with a level of 1.0f below.
        args.addArray ({ "--signal", "constant", "--level", "0", "--rate", number (c.timeline.sampleRate), "--seconds", number (c.seconds),
                         "--quiet", "-o", scratch.path ("gain.wav") });
        const auto run = runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        double rate = 0.0;
        const auto rendered = readAudioFile (scratch.file ("gain.wav"), &rate);
        ASSERT_EQ (rendered.getNumChannels(), 2);
        EXPECT_EQ (rate, c.timeline.sampleRate);
        EXPECT_EQ (rendered.getNumSamples(), (int) std::llround (c.seconds * c.timeline.sampleRate));

        // The blocks are worked out from the length actually rendered, so the model yields one
        // gain for each sample in the file.
        const auto host = model::hostBlocks (c.timeline, rendered.getNumSamples(), c.blockSize);
        const auto& blocks = host.blocks;
        // A loop point or tempo change almost exactly on a sample could be rounded to either side
        // of it, and renderer and model might then differ with neither being wrong. This and the
        // next check reject such a case before anything is compared.
        ASSERT_GT (host.closestBoundary, 1.0e-6) << "pick loop points and tempo changes clear of the samples";
        ASSERT_EQ (model::firstAmbiguousBeat (blocks, c.timeline.sampleRate), "") << "pick other loop points or tempos";

        int beats = 0;
        const auto gains = expectedGains (blocks, c.timeline.sampleRate, c.timeline.playing, 100.0f, &beats);

        if (c.timeline.playing)
        {
            EXPECT_GE (beats, 8) << "the case should exercise the beats";
        }
        if (c.timeline.loop)
        {
            // The count-in case only just gets there: 6 s at 90 bpm are 9 beats, and from -1.3713
            // the jumps come after about 4.58 and 7.18 beats, the next one being due at 9.78.
            EXPECT_GE (countLoopJumps (blocks), 2) << "the case should exercise the loop";
        }

        expectGains (rendered, rate, gains, 1.0f);
    }
}

TEST (RenderedGain, MonoFileKeepsItsRateAndChannelAndIsDuckedLikeTheModel)
{
    ScratchFolder scratch;
    constexpr double rate = 44100.0;
    constexpr float level = 0.5f;

    juce::AudioBuffer<float> input (1, (int) (3 * rate));
    input.clear();
    // 0.5 is held exactly by a float, so the input itself adds no rounding error to the
    // comparison.
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i, level);
    writeWav (scratch.file ("in.wav"), input, rate);

    const model::Timeline timeline { rate, 117.0, 0.2113, true, { { 1.3071, 4.1029 } }, {} };
    // No --rate is passed, so the 44.1 kHz and the single channel of the result have to come from
    // the input file.
    auto args = transportArguments (timeline, 700);
    args.addArray ({ scratch.path ("in.wav"), "--mix", "62.5", "-q", "-o", scratch.path ("out.wav") });

    const auto run = runRenderer (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    double renderedRate = 0.0;
    const auto rendered = readAudioFile (scratch.file ("out.wav"), &renderedRate);
    ASSERT_EQ (rendered.getNumChannels(), 1);
    EXPECT_EQ (renderedRate, rate);

    const auto host = model::hostBlocks (timeline, input.getNumSamples(), 700);
    const auto& blocks = host.blocks;
    ASSERT_GT (host.closestBoundary, 1.0e-6);
    ASSERT_EQ (model::firstAmbiguousBeat (blocks, rate), "");
    // The file holds the input times the gain, so the expected gains are scaled by the input's
    // level of 0.5.
    expectGains (rendered, rate, expectedGains (blocks, rate, true, 62.5f), level);
}

TEST (RenderedGain, RealtimeAndOfflineRendersAreTheSameSamples)
{
    ScratchFolder scratch;
    // Both runs make their own noise, so the test also needs the noise to be the same each time.
    const juce::StringArray common { "--signal", "noise", "--seconds", "4", "--tempo", "128", "--loop", "1.5:5.25",
                                     "--tempo-change", "3:100", "--mix", "80", "-q" };

    for (const auto* mode : { "offline", "realtime" })
    {
        auto args = common;
        args.addArray ({ "--mode", mode, "-o", scratch.path (juce::String (mode) + ".wav") });
        const auto run = runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    const auto offline = readAudioFile (scratch.file ("offline.wav"));
    const auto realtime = readAudioFile (scratch.file ("realtime.wav"));
    ASSERT_EQ (offline.getNumChannels(), 2);
    ASSERT_EQ (offline.getNumSamples(), realtime.getNumSamples());

    // Equality is exact here, unlike the comparison with the model, since both files come from the
    // same renderer.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < offline.getNumSamples(); ++i)
            ASSERT_EQ (offline.getSample (channel, i), realtime.getSample (channel, i)) << "channel " << channel << ", sample " << i;
}

TEST (RenderedGain, BypassPassesTheInputThroughUntouched)
{
    ScratchFolder scratch;
    const auto run = runRenderer ({ "--signal", "constant", "--level", "0", "--seconds", "2", "--bypass", "-q",
                                    "-o", scratch.path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto rendered = readAudioFile (scratch.file ("out.wav"));
    // Two seconds at the renderer's default rate of 48 kHz are 96000 samples.
    ASSERT_EQ (rendered.getNumSamples(), 96000);
    for (int channel = 0; channel < rendered.getNumChannels(); ++channel)
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            ASSERT_EQ (rendered.getSample (channel, i), 1.0f) << "channel " << channel << ", sample " << i;
}

TEST (RenderedGain, WavAiffAndFlacInputsRenderAlike)
{
    ScratchFolder scratch;

    // A chord-like input that 16 bits hold exactly, so every format carries the same samples.
    juce::AudioBuffer<float> input (2, 48000);
    // Each value is a whole number of 16-bit steps: at sample 100 of the first channel, 8000 x
    // sin(1) rounds to 6732, stored as 6732 / 32768. The second channel runs at twice the
    // frequency, so swapped channels would show.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (channel, i, (float) std::round (8000.0 * std::sin (0.01 * i * (channel + 1))) / 32768.0f);

    // The table below keeps pointers to these three objects, so they have to live as long as it
    // does.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    const std::pair<juce::AudioFormat*, const char*> formats[] { { &wav, "in.wav" }, { &aiff, "in.aiff" }, { &flac, "in.flac" } };

    std::vector<juce::AudioBuffer<float>> outputs;
    for (const auto& [format, name] : formats)
    {
        SCOPED_TRACE (name);
        writeAudioFile (scratch.file (name), *format, input, 48000.0, 16);
        const auto run = runRenderer ({ scratch.path (name), "--tempo", "100", "--start", "0.123", "-q", "-o", scratch.path (juce::String (name) + ".out.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        outputs.push_back (readAudioFile (scratch.file (juce::String (name) + ".out.wav")));
        // Equal lengths are needed before the loops below index all the outputs with the input's
        // sample count.
        ASSERT_EQ (outputs.back().getNumSamples(), input.getNumSamples());
    }

    // The first output, from the WAV file, is the yardstick, so the comparison starts with the
    // second.
    for (size_t f = 1; f < outputs.size(); ++f)
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (outputs[f].getSample (channel, i), outputs[0].getSample (channel, i)) << formats[f].second << ", sample " << i;

    // Without this, a renderer that merely copied its input would pass the comparison above.
    EXPECT_LT (outputs[0].getMagnitude (0, 48000), input.getMagnitude (0, 48000)) << "the render is ducked, not a copy";
}
