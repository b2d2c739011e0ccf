#include "LoadedBundle.h"
#include "helpers/StateBuilder.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;
using stateBuilder::Bytes;

namespace
{
    using hostVisible::bypassId;
    using hostVisible::mixId;

    // An instance running at 48 kHz whose "mix" (normalised) and bypass the host
    // has set with parameter changes in one block, as automation would.
    std::unique_ptr<vst3host::PluginInstance> instanceWith (double mixNormalised, bool bypass)
    {
        std::string whyNot;
        auto instance = loadedBundle::newProcessingInstance (48000.0, 512, &whyNot);
        if (instance == nullptr)
            throw std::runtime_error ("no plug-in instance: " + whyNot);

        auto block = instance->makeBlock (64);
        instance->process (block, std::nullopt, { { mixId, mixNormalised }, { bypassId, bypass ? 1.0 : 0.0 } });
        return instance;
    }

    std::string text (const Bytes& bytes, size_t offset, size_t length)
    {
        return offset + length <= bytes.size() ? std::string (bytes.begin() + (long) offset, bytes.begin() + (long) (offset + length)) : std::string();
    }

    // Whether the instance's main output is its main input: the bypass as the
    // audio hears it.
    bool passesAudioThrough (vst3host::PluginInstance& instance)
    {
        auto block = instance.makeBlock (256);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        for (auto& channel : block.inputs[0])
            for (auto& s : channel)
                s = sample (random);

        return instance.process (block, vst3host::PluginInstance::Transport { 120.0, 0.0, true }) == kResultTrue
            && block.outputs[0] == block.inputs[0];
    }
}

TEST (ComponentState, FreshInstanceSavesTheThreeLayers)
{
    std::string whyNot;
    const auto instance = loadedBundle::newInstance (&whyNot);
    ASSERT_NE (instance, nullptr) << whyNot;

    const auto saved = instance->saveState();

    EXPECT_EQ (text (saved, 0, 4), "VstW");
    EXPECT_EQ (text (saved, 16, 4), "CcnK");
    EXPECT_EQ (text (saved, 24, 4), "FBCh");
    EXPECT_EQ (text (saved, 32, 4), "LDrv");
    EXPECT_EQ (text (saved, saved.size() - 15, 15), "JUCEPrivateData");

    EXPECT_EQ (saved, stateBuilder::savedStream ("100.0", false));
}

TEST (ComponentState, CarriesMixAndBypassTheHostSet)
{
    const auto instance = instanceWith (0.375, true);

    EXPECT_EQ (instance->saveState(), stateBuilder::savedStream ("37.5", true));
}

// Through every kind of stream hosts hand over: the bank reader checks each
// size field against what is left, and must still read a stream that cannot
// say where it ends.
TEST (ComponentState, RestoringASavedStateRestoresMixAndBypass)
{
    using SizeQuery = vst3host::ByteStream::SizeQuery;

    const auto saved = instanceWith (0.375, true)->saveState();

    for (const auto sizeQuery : { SizeQuery::offered, SizeQuery::hidden, SizeQuery::none })
    {
        SCOPED_TRACE (sizeQuery == SizeQuery::offered ? "stream tells its size"
                      : sizeQuery == SizeQuery::hidden ? "stream of unknown size"
                                                        : "stream that cannot seek from its end");

        const auto instance = instanceWith (1.0, false);
        EXPECT_EQ (instance->restoreState (saved, sizeQuery), kResultTrue);

        EXPECT_EQ (instance->parameterValue (mixId), 0.375);
        EXPECT_EQ (instance->parameterValue (bypassId), 1.0);
        EXPECT_TRUE (passesAudioThrough (*instance));
        EXPECT_EQ (instance->saveState(), saved);
    }
}

TEST (ComponentState, RestoringABareProcessorBlockSetsMixAndLeavesTheBypass)
{
    for (const auto sizeQuery : { vst3host::ByteStream::SizeQuery::offered, vst3host::ByteStream::SizeQuery::hidden })
    {
        SCOPED_TRACE (sizeQuery == vst3host::ByteStream::SizeQuery::offered ? "stream tells its size" : "stream of unknown size");

        for (const bool bypass : { false, true })
        {
            const auto instance = instanceWith (0.8, bypass);
            EXPECT_EQ (instance->restoreState (stateBuilder::mixBlock ("37.5"), sizeQuery), kResultTrue);

            EXPECT_EQ (instance->parameterValue (mixId), 0.375);
            EXPECT_EQ (instance->parameterValue (bypassId), bypass ? 1.0 : 0.0);
            EXPECT_EQ (passesAudioThrough (*instance), bypass);
            EXPECT_EQ (instance->saveState(), stateBuilder::savedStream ("37.5", bypass));
        }
    }
}

// Streams a host might hand over from a damaged or foreign file. Each row
// starts from an instance at mix 42 with the bypass on and shows the state
// that results.
TEST (ComponentState, DamagedAndForeignStreamsHaveDefinedResults)
{
    const auto ours = stateBuilder::savedStream ("37.5", false);

    const auto noise = []
    {
        Bytes bytes (300);
        std::mt19937 random (11);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t> (random());
        return bytes;
    }();

    auto chunkSizeTooLarge = ours;
    chunkSizeTooLarge[hostVisible::bank::chunkSizeOffset + 2] += 1;  // 256 bytes more than there are

    // Another plug-in built with the same framework: its own tree, and the
    // client's private data with the bypass off.
    const auto otherPluginsState = stateBuilder::bank (
        stateBuilder::middleLayer (stateBuilder::processorBlock (R"(<OtherState><PARAM id="mix" value="5"/></OtherState>)"),
                                  stateBuilder::privateData (false)),
        false, 0x4f746872 /* 'Othr' */);

    struct Case
    {
        const char* name;
        Bytes stream;
        std::string mixAfter;  // as the next save writes it
        bool bypassAfter;
        const char* why = "";
    };

    const Case cases[] = {
        { "empty stream", {}, "42.0", true },
        { "noise", noise, "42.0", true },
        { "the bypass header alone", Bytes (ours.begin(), ours.begin() + 16), "42.0", true },
        { "bank cut inside its chunk", Bytes (ours.begin(), ours.begin() + 200), "42.0", true },
        { "another plug-in's bare block", stateBuilder::processorBlock (R"(<OtherState><PARAM id="mix" value="5"/></OtherState>)"), "42.0", true },
        builtWithStateGuards
            ? Case { "chunk size beyond the stream", chunkSizeTooLarge, "42.0", true,
                     "the bank reader refuses a chunk longer than the stream, and the client leaves a refused bank alone" }
            : Case { "chunk size beyond the stream", chunkSizeTooLarge, "37.5", true,
                     "the bank reader takes what is there; the chunk then lacks its private-data tail, the processor's block is whole" },
        { "another plug-in's state from the same framework", otherPluginsState, "42.0", false,
          "the client applies the private data's bypass before the processor rejects the foreign tree" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto instance = instanceWith (0.42, true);
        instance->restoreState (c.stream);

        EXPECT_EQ (instance->saveState(), stateBuilder::savedStream (c.mixAfter, c.bypassAfter)) << c.why;
        EXPECT_EQ (passesAudioThrough (*instance), c.bypassAfter) << c.why;
    }
}
