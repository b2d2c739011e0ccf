// The LV2 plug-in in a host that sends its transport only when it changes:
// every sample must be what the reference model makes of that transport, block
// by block, also in the long stretches between two time:Position events, and
// the same samples as the VST3 gives for the same transport.

#include "HostTransport.h"
#include "Lv2Bundle.h"
#include "LoadedBundle.h"
#include "../helpers/HostVisibleFacts.h"
#include "../helpers/ReferenceDucker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
    using hostTransport::Change;
    using hostTransport::Scenario;
    using hostTransport::Style;

    constexpr float level = 0.5f;     // on every main input sample
    constexpr float mixPercent = 80.0f;
    constexpr float tolerance = 1.0e-6f * level;

    struct Rendered
    {
        std::vector<float> left;  // the first main output; the second must equal it
        bool channelsAgree = true;
    };

    int largestRun (const Scenario& s) { return *std::max_element (s.runLengths.begin(), s.runLengths.end()); }

    // The side-chain carries noise: the plug-in must not listen to it.
    void fillInputs (std::vector<std::vector<float>>& inputs, const std::vector<bool>& sideChain, unsigned& seed)
    {
        for (size_t c = 0; c < inputs.size(); ++c)
            for (auto& s : inputs[c])
                s = sideChain[c] ? (float) ((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f : level;
    }

    Rendered renderLv2 (const Scenario& s, const std::vector<hostTransport::Run>& runs)
    {
        auto instance = lv2Bundle::newInstance (s.sampleRate, largestRun (s));
        std::vector<bool> sideChain;
        for (int c = 0; c < instance->numAudioInputs(); ++c)
            sideChain.push_back (instance->isSideChainInput (c));

        Rendered out;
        unsigned seed = 1;
        for (size_t r = 0; r < runs.size(); ++r)
        {
            auto block = instance->makeBlock (runs[r].length);
            fillInputs (block.inputs, sideChain, seed);

            std::vector<lv2host::Event> events;
            if (runs[r].event)
                events.push_back (*runs[r].event);
            if (r == 0)
                events.push_back (lv2host::ParameterSet { 0, lv2Bundle::mixUri, mixPercent });

            if (! instance->run (block, events))
                throw std::runtime_error ("the host refused run " + std::to_string (r));

            out.left.insert (out.left.end(), block.outputs[0].begin(), block.outputs[0].end());
            out.channelsAgree = out.channelsAgree && block.outputs[0] == block.outputs[1];
        }
        return out;
    }

    Rendered renderVst3 (const Scenario& s, const std::vector<hostTransport::Run>& runs)
    {
        std::string whyNot;
        auto instance = loadedBundle::newProcessingInstance (s.sampleRate, largestRun (s), &whyNot);
        if (instance == nullptr)
            throw std::runtime_error ("no VST3 instance: " + whyNot);

        Rendered out;
        for (size_t r = 0; r < runs.size(); ++r)
        {
            auto block = instance->makeBlock (runs[r].length);
            for (auto& channel : block.inputs[0])
                std::fill (channel.begin(), channel.end(), level);

            std::vector<vst3host::PluginInstance::ParameterChange> changes;
            if (r == 0)
                changes.push_back ({ hostVisible::mixId, mixPercent / 100.0, 0 });

            instance->process (block, vst3host::PluginInstance::Transport { runs[r].tempo, runs[r].quarters, runs[r].playing }, changes);
            out.left.insert (out.left.end(), block.outputs[0][0].begin(), block.outputs[0][0].end());
            out.channelsAgree = out.channelsAgree && block.outputs[0][0] == block.outputs[0][1];
        }
        return out;
    }

    struct Model
    {
        std::vector<float> gains;
        std::vector<long long> beats;
    };

    Model modelOf (const Scenario& s, const std::vector<hostTransport::Run>& runs)
    {
        reference::Ducker ducker;
        ducker.prepare (s.sampleRate);
        Model model;
        for (const auto& run : runs)
        {
            const auto result = ducker.process (run.length, mixPercent, reference::HostTransport { run.tempo, run.quarters, run.playing });
            model.gains.insert (model.gains.end(), result.gains.begin(), result.gains.end());
            for (auto b : result.beats)
                model.beats.push_back (run.firstSample + b);
        }
        return model;
    }

    std::string firstDifferenceFromTheModel (const Rendered& rendered, const Model& model)
    {
        for (size_t i = 0; i < model.gains.size(); ++i)
            if (i >= rendered.left.size() || std::abs (rendered.left[i] - level * model.gains[i]) > tolerance)
                return "sample " + std::to_string (i) + ": " + (i < rendered.left.size() ? std::to_string (rendered.left[i]) : "missing")
                     + ", the model says " + std::to_string (level * model.gains[i]);
        return {};
    }

    // A transport rolling from the start at `tempo`, in runs of `runLength`.
    Scenario rolling (std::string name, double tempo, int seconds = 6, int sampleRate = 48000, std::vector<int> runLengths = { 512 })
    {
        Scenario s;
        s.name = std::move (name);
        s.sampleRate = sampleRate;
        s.runLengths = std::move (runLengths);
        s.totalSamples = (long long) seconds * sampleRate;
        s.tempo = tempo;
        return s;
    }

    template <typename Change>
    Scenario with (Scenario s, Change&& change)
    {
        change (s);
        return s;
    }

    // Tempos whose beats never fall on a sample or within a hair of one: there,
    // which sample a beat starts on hangs on the last bit of a rounded position,
    // and the exact model and any plug-in may rightly differ.
    const std::vector<Scenario>& scenarios()
    {
        static const std::vector<Scenario> all {
            rolling ("rolling steadily, one event at the start", 121.0, 10),
            with (rolling ("starting from stopped", 121.0, 4), [] (Scenario& s)
                  { s.quarters = 2.0; s.playing = false; s.changes = { Change { 48000, {}, {}, true } }; }),
            with (rolling ("relocating while rolling", 121.0), [] (Scenario& s)
                  { s.changes = { Change { 3 * 48000 + 100, 16.5, {}, {} } }; }),
            with (rolling ("looping bars 2 and 3", 121.0, 8), [] (Scenario& s)
                  { s.quarters = 3.0; s.loop = std::pair { 4.0, 12.0 }; }),
            with (rolling ("changing tempo", 121.0, 8), [] (Scenario& s)
                  { s.changes = { Change { 4 * 48000, {}, 97.0, {} } }; }),
            with (rolling ("stopping and starting again", 133.0), [] (Scenario& s)
                  { s.quarters = 1.25; s.changes = { Change { 2 * 48000, {}, {}, false }, Change { 3 * 48000, {}, {}, true } }; }),
            with (rolling ("6/8, bar and beat in eighths", 131.0), [] (Scenario& s)
                  { s.beatUnit = 8; s.beatsPerBar = 6; }),
            with (rolling ("6/8, beats in eighths from the start", 131.0), [] (Scenario& s)
                  { s.quarters = 1.5; s.beatUnit = 8; s.beatsPerBar = 6; s.style = Style::beat; }),
            rolling ("runs of 64", 121.0, 3, 48000, { 64 }),
            with (rolling ("runs of 333 and 4096", 121.0, 6, 48000, { 333, 4096 }), [] (Scenario& s)
                  { s.quarters = 0.25; s.style = Style::beat; }),
            rolling ("44.1 kHz", 123.0, 6, 44100),
            rolling ("96 kHz", 141.0, 6, 96000, { 1024 }),
        };
        return all;
    }

    // The first beat of the runs that lies within a hair of a sample, other than
    // on a run's first, described; empty if none.
    std::string firstAmbiguousBeat (const Scenario& s, const std::vector<hostTransport::Run>& runs)
    {
        for (const auto& run : runs)
        {
            if (! run.playing)
                continue;
            const auto perSample = run.tempo / (60.0 * s.sampleRate);
            for (auto beat = std::ceil (run.quarters); beat <= run.quarters + run.length * perSample; beat += 1.0)
            {
                const auto at = (beat - run.quarters) / perSample;
                if (at != 0.0 && std::abs (at - std::round (at)) < 1.0e-4)
                    return "beat " + std::to_string (beat) + " at sample " + std::to_string ((double) run.firstSample + at);
            }
        }
        return {};
    }
}

TEST (Lv2Transport, EverySampleIsTheModelsAndTheVst3s)
{
    for (const auto& s : scenarios())
    {
        SCOPED_TRACE (s.name);
        const auto runs = hostTransport::runsOf (s);
        const auto model = modelOf (s, runs);
        const auto lv2 = renderLv2 (s, runs);

        int events = 0;
        for (const auto& run : runs)
            events += run.event ? 1 : 0;
        ASSERT_LT (events, (int) runs.size() / 4) << "the scenario must leave most runs without an event";
        ASSERT_FALSE (model.beats.empty()) << "the scenario must have beats";
        ASSERT_EQ (firstAmbiguousBeat (s, runs), "") << "the scenario must keep its beats off the samples";

        const auto difference = firstDifferenceFromTheModel (lv2, model);
        EXPECT_TRUE (difference.empty()) << "LV2, first difference at " << difference;
        EXPECT_TRUE (lv2.channelsAgree);

        const auto vst3 = renderVst3 (s, runs);
        EXPECT_TRUE (vst3.left == lv2.left) << "the VST3 gives other samples for the same transport";
    }
}

// A host that gives no position (Audacity sends the speed and the frame, no
// beats, no tempo; others send nothing): no dips, the audio as the VST3 leaves
// it in a host without a transport, at its resting gain.
TEST (Lv2Transport, WithoutAPositionThereAreNoDipsAsInAVst3HostWithoutTransport)
{
    constexpr int runs = 200, runLength = 512;
    auto lv2 = lv2Bundle::newInstance (48000, runLength);
    std::string whyNot;
    auto vst3 = loadedBundle::newProcessingInstance (48000, runLength, &whyNot);
    ASSERT_NE (vst3, nullptr) << whyNot;

    std::vector<float> fromLv2, fromVst3;
    for (int r = 0; r < runs; ++r)
    {
        auto block = lv2->makeBlock (runLength);
        for (auto& channel : block.inputs)
            std::fill (channel.begin(), channel.end(), level);

        lv2host::Position speedOnly;
        speedOnly.speed = 1.0f;
        speedOnly.frame = r * runLength;
        ASSERT_TRUE (lv2->run (block, { speedOnly }));
        fromLv2.insert (fromLv2.end(), block.outputs[0].begin(), block.outputs[0].end());

        auto vst3Block = vst3->makeBlock (runLength);
        for (auto& channel : vst3Block.inputs[0])
            std::fill (channel.begin(), channel.end(), level);
        vst3->process (vst3Block, std::nullopt);
        fromVst3.insert (fromVst3.end(), vst3Block.outputs[0][0].begin(), vst3Block.outputs[0][0].end());
    }

    EXPECT_TRUE (fromLv2 == fromVst3);
    const auto resting = level * (1.0f - reference::depthForMix (100.0f) * reference::envelope (1.0f));
    EXPECT_NEAR (*std::min_element (fromLv2.begin(), fromLv2.end()), resting, tolerance) << "a dip without a transport";
}

// A host may leave the side-chain's optional ports unconnected: it is silence
// then, and the plug-in sounds as with a silent side-chain.
TEST (Lv2Transport, AnUnconnectedSideChainIsSilence)
{
    const auto s = rolling ("rolling", 121.0, 2);
    const auto runs = hostTransport::runsOf (s);
    auto instance = lv2Bundle::newInstance (s.sampleRate, 512, lv2host::SideChain::unconnected);

    std::vector<float> out;
    for (size_t r = 0; r < runs.size(); ++r)
    {
        auto block = instance->makeBlock (runs[r].length);
        for (int c = 0; c < instance->numAudioInputs(); ++c)
            std::fill (block.inputs[(size_t) c].begin(), block.inputs[(size_t) c].end(), instance->isSideChainInput (c) ? 0.0f : level);

        std::vector<lv2host::Event> events;
        if (runs[r].event)
            events.push_back (*runs[r].event);
        if (r == 0)
            events.push_back (lv2host::ParameterSet { 0, lv2Bundle::mixUri, mixPercent });
        ASSERT_TRUE (instance->run (block, events));
        out.insert (out.end(), block.outputs[0].begin(), block.outputs[0].end());
    }

    EXPECT_EQ (firstDifferenceFromTheModel ({ out, true }, modelOf (s, runs)), "");
}

// An LV2 host deactivates and activates a plug-in to start it afresh (Ardour
// does around a bounce): what ran before must not carry over.
TEST (Lv2Transport, ActivatedAgainItStartsAfresh)
{
    const auto s = rolling ("rolling", 121.0, 2);
    // The host sends its first position a run after the activation: until then
    // the plug-in knows none, whatever the transport said before.
    auto runs = hostTransport::runsOf (s);
    hostTransport::Run beforeThePosition;
    beforeThePosition.length = 512;
    runs.insert (runs.begin(), beforeThePosition);
    const auto fresh = renderLv2 (s, runs);

    auto instance = lv2Bundle::newInstance (s.sampleRate, 512);
    auto block = instance->makeBlock (512);
    lv2host::Position midBeat;
    midBeat.speed = 1.0f;
    midBeat.beat = 7.97;
    midBeat.beatUnit = 4;
    midBeat.beatsPerMinute = 120.0f;
    ASSERT_TRUE (instance->run (block, { midBeat }));  // a dip under way
    lilv_instance_deactivate (instance->lilvInstance());
    lilv_instance_activate (instance->lilvInstance());

    std::vector<float> out;
    for (size_t r = 0; r < runs.size(); ++r)
    {
        auto b = instance->makeBlock (runs[r].length);
        for (auto& channel : b.inputs)
            std::fill (channel.begin(), channel.end(), level);
        std::vector<lv2host::Event> events;
        if (runs[r].event)
            events.push_back (*runs[r].event);
        if (r == 0)
            events.push_back (lv2host::ParameterSet { 0, lv2Bundle::mixUri, mixPercent });
        ASSERT_TRUE (instance->run (b, events));
        out.insert (out.end(), b.outputs[0].begin(), b.outputs[0].end());
    }

    EXPECT_TRUE (out == fresh.left) << "the run before the new activation carried over";
}
