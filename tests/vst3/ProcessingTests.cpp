/*
 * Loads the plug-in bundle as a host would and checks its audio side: which buses it reports,
 * which speaker arrangements and sample sizes it takes, and what it writes to its output. The bus
 * and format tests only query or configure an instance, while the last two run audio blocks
 * through one. Bypass is compared with the input bit for bit, and ducking with an independent
 * model given the same tempo, position and mix. Each test makes its own instances, so no setting
 * carries over from one to another.
 */
#include "LoadedBundle.h"
#include "Utf16.h"
#include "helpers/HostVisibleFacts.h"
#include "helpers/ReferenceDucker.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
    using hostVisible::bypassId;
    using hostVisible::mixId;

    // One generator runs on through all channels, so left and right differ and swapped channels
    // would show. A fixed seed repeats the same noise, and callers pass a different seed for each
    // buffer.
    void fillWithNoise (vst3host::AudioBlock::Bus& bus, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

        for (auto& channel : bus)
            for (auto& s : channel)
                s = sample (random);
    }

    void fill (vst3host::AudioBlock::Bus& bus, float value)
    {
        for (auto& channel : bus)
            std::fill (channel.begin(), channel.end(), value);
    }

    // The position comes first here, but Transport takes the tempo first; both are doubles, so a
    // swap would compile unnoticed.
    vst3host::PluginInstance::Transport playingAt (double quarterNotes, double tempo = 120.0)
    {
        return { tempo, quarterNotes, true };
    }
}

TEST (Buses, AreTheProcessorsBusesWithoutEventBuses)
{
    const auto instance = loadedBundle::newInstanceOrThrow();
    auto& component = instance->component();

    ASSERT_EQ (component.getBusCount (kAudio, kInput), 2);
    ASSERT_EQ (component.getBusCount (kAudio, kOutput), 1);
    EXPECT_EQ (component.getBusCount (kEvent, kInput), 0);
    EXPECT_EQ (component.getBusCount (kEvent, kOutput), 0);

    struct Expected
    {
        BusDirection direction;
        int32 index;
        const char* name;
        BusType type;
        bool activeByDefault;
    };

    for (const auto& e : { Expected { kInput, 0, "Input", kMain, true },
                           Expected { kInput, 1, "Sidechain", kAux, false },
                           Expected { kOutput, 0, "Output", kMain, true } })
    {
        SCOPED_TRACE (e.name);

        // Zeroed for every bus, so a field the plug-in leaves unset is compared as zero and not as
        // the previous bus's value.
        BusInfo info {};
        ASSERT_EQ (component.getBusInfo (kAudio, e.direction, e.index, info), kResultTrue);
        EXPECT_EQ (info.mediaType, kAudio);
        EXPECT_EQ (info.direction, e.direction);
        EXPECT_EQ (info.channelCount, 2);
        EXPECT_EQ (vst3host::toUtf8 (info.name), e.name);
        EXPECT_EQ (info.busType, e.type);
        EXPECT_EQ ((info.flags & BusInfo::kDefaultActive) != 0, e.activeByDefault);
    }

    BusInfo none {};
    // Index 2 is one past the last audio input, and with no event buses even index 0 is out of
    // range.
    EXPECT_NE (component.getBusInfo (kAudio, kInput, 2, none), kResultTrue);
    EXPECT_NE (component.getBusInfo (kEvent, kInput, 0, none), kResultTrue);
}

TEST (Buses, ArrangementsFollowTheLayoutRule)
{
    using namespace SpeakerArr;

    struct Case
    {
        const char* name;
        std::vector<SpeakerArrangement> inputs, outputs;
        bool accepted;
    };

    // In these cases the main input and output must match and be mono or stereo, while the
    // side-chain may be mono, stereo or empty whatever the main width.
    const Case cases[] = {
        { "stereo, stereo side-chain", { kStereo, kStereo }, { kStereo }, true },
        { "stereo, mono side-chain", { kStereo, kMono }, { kStereo }, true },
        { "stereo, no side-chain", { kStereo, kEmpty }, { kStereo }, true },
        { "mono, stereo side-chain", { kMono, kStereo }, { kMono }, true },
        { "stereo in, mono out", { kStereo, kStereo }, { kMono }, false },
        { "5.1 side-chain", { kStereo, k51 }, { kStereo }, false },
        { "5.1 main buses", { k51, kStereo }, { k51 }, false },
    };

    for (const auto& c : cases)
    {
        // A new instance for each case, so an arrangement taken or refused earlier cannot
        // influence the next answer.
        const auto instance = loadedBundle::newInstanceOrThrow();
        EXPECT_EQ (instance->setBusArrangements (c.inputs, c.outputs) == kResultTrue, c.accepted) << c.name;
    }
}

TEST (Processing, Takes32BitSamplesAndRefuses64Bit)
{
    const auto instance = loadedBundle::newInstanceOrThrow();

    EXPECT_EQ (instance->processor().canProcessSampleSize (kSample32), kResultTrue);
    EXPECT_EQ (instance->processor().canProcessSampleSize (kSample64), kResultFalse);
    EXPECT_NE (instance->setupProcessing (48000.0, 512, kSample64), kResultOk);
    // Asked of the same instance after the 64-bit refusal, which must not keep it from being set
    // up for 32-bit.
    EXPECT_EQ (instance->setupProcessing (48000.0, 512, kSample32), kResultOk);
}

TEST (Processing, BypassPassesTheMainInputThroughSampleForSample)
{
    for (const bool sidechainActive : { false, true })
    {
        SCOPED_TRACE (sidechainActive ? "side-chain active" : "side-chain inactive");

        const auto instance = loadedBundle::newInstanceOrThrow();
        ASSERT_EQ (instance->setBusArrangements ({ SpeakerArr::kStereo, SpeakerArr::kStereo }, { SpeakerArr::kStereo }), kResultTrue);
        // The side-chain is off by default, so its state is set explicitly in both rounds, before
        // processing is set up and started.
        ASSERT_EQ (instance->activateAudioBus (kInput, 1, sidechainActive), kResultOk);
        ASSERT_EQ (instance->setupProcessing (48000.0, 512), kResultOk);
        ASSERT_EQ (instance->start(), kResultOk);

        auto block = instance->makeBlock (512);
        ASSERT_EQ (block.inputs.size(), 2u);
        ASSERT_EQ (block.outputs.size(), 1u);

        // Not bypassed, on a beat: the output must differ, or the check below proves nothing.
        fillWithNoise (block.inputs[0], 1);
        fillWithNoise (block.inputs[1], 2);
        ASSERT_EQ (instance->process (block, playingAt (0.0)), kResultTrue);
        EXPECT_NE (block.outputs[0], block.inputs[0]);

        fillWithNoise (block.inputs[0], 3);
        fillWithNoise (block.inputs[1], 4);
        // NaN equals nothing, not even itself, so a sample the plug-in leaves unwritten fails the
        // comparison below.
        fill (block.outputs[0], std::numeric_limits<float>::quiet_NaN());
        // Position 1.0 is a beat again, so bypass has to suppress a duck that would otherwise
        // start here, and from the block's first sample.
        ASSERT_EQ (instance->process (block, playingAt (1.0), { { bypassId, 1.0 } }), kResultTrue);
        EXPECT_EQ (block.outputs[0], block.inputs[0]);
    }
}

// The play position the host hands over in its process context drives the
// beats exactly as the independent model says, and a "mix" change sent as a
// parameter change sets the depth from that block on.
TEST (Processing, DucksOnTheHostsBeatsLikeTheReferenceModel)
{
    constexpr int sampleRate = 48000;
    constexpr int blockSize = 500;
    constexpr double tempo = 120.0;
    constexpr float tolerance = 1.0e-6f;

    std::string whyNot;
    const auto instance = loadedBundle::newProcessingInstance (sampleRate, blockSize, &whyNot);
    ASSERT_NE (instance, nullptr) << whyNot;

    reference::Ducker model;
    model.prepare (sampleRate);

    auto block = instance->makeBlock (blockSize);
    int beatsSeen = 0;

    for (int index = 0; index < 120; ++index)
    {
        // Each block advances 500 * 120 / (60 * 48000) = 1/48 of a quarter note, so a beat falls
        // at the start of every 48th block: 0, 48 and 96.
        const auto quarterNotes = index * blockSize * tempo / (60.0 * sampleRate);
        const auto mix = index < 60 ? 100.0f : 25.0f;

        std::vector<vst3host::PluginInstance::ParameterChange> changes;
        // Sent once, at sample 30000 between two beats; the plug-in must hold it afterwards.
        // Nothing is sent before, so its initial mix has to be the model's 100. The parameter is
        // normalised, 0.25 standing for the model's 25.
        if (index == 60)
            changes.push_back ({ mixId, 0.25 });

        // With a constant input of 1.0 the output samples are the gains themselves and compare
        // directly with the model's.
        fill (block.inputs[0], 1.0f);
        ASSERT_EQ (instance->process (block, playingAt (quarterNotes, tempo), changes), kResultTrue);

        const auto expected = model.process (blockSize, mix, reference::HostTransport { tempo, quarterNotes, true });
        beatsSeen += static_cast<int> (expected.beats.size());

        for (int i = 0; i < blockSize; ++i)
            for (size_t channel = 0; channel < 2; ++channel)
                ASSERT_NEAR (block.outputs[0][channel][(size_t) i], expected.gains[(size_t) i], tolerance)
                    << "block " << index << ", sample " << i << ", channel " << channel;
    }

    // Counts the model's beats, not the plug-in's: it shows that the comparison above covered real
    // ducks, since the 120 blocks span 60000 samples, or 2.5 beats.
    EXPECT_EQ (beatsSeen, 3) << "beats at 0, 24000 and 48000 samples";
}
