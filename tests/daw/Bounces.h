#pragma once

// What both DAW tests read back from Ardour: the bounce it wrote, and the
// position it handed the plug-in at the start of each block of it, in the form
// each plug-in format gets it.

#include "../helpers/ReferenceDucker.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <string>
#include <vector>

namespace bounces
{
    constexpr int sampleRate = 48000;

    // The bounce, from "<channel> <path>" per channel, each a mono file.
    inline juce::AudioBuffer<float> read (const juce::StringArray& channelFiles)
    {
        juce::AudioBuffer<float> audio;
        juce::WavAudioFormat wav;

        for (const auto& entry : channelFiles)
        {
            const auto channel = entry.upToFirstOccurrenceOf (" ", false, false).getIntValue();
            std::unique_ptr<juce::AudioFormatReader> reader (
                wav.createReaderFor (new juce::FileInputStream (juce::File (entry.fromFirstOccurrenceOf (" ", false, false))), true));
            if (reader == nullptr || reader->numChannels != 1 || reader->sampleRate != sampleRate)
                return {};

            juce::AudioBuffer<float> mono (1, (int) reader->lengthInSamples);
            reader->read (&mono, 0, mono.getNumSamples(), 0, true, false);
            if (audio.getNumChannels() <= channel)
                audio.setSize (channel + 1, mono.getNumSamples(), true);
            if (audio.getNumSamples() != mono.getNumSamples())
                return {};
            audio.copyFrom (channel, 0, mono, 0, 0, mono.getNumSamples());
        }
        return audio;
    }

    // Ardour's position at the start of a block of the bounce:
    // "<first sample> <beats>:<ticks> <bar> <beat> <ticks>", ticks at 1920 a
    // beat; the bar and beat in the bar counted from 1.
    struct Block
    {
        int firstSample = 0, length = 0;
        long long quarterBeats = 0, quarterTicks = 0;
        int bar = 1, beat = 1, ticks = 0;

        // As Ardour hands it to a VST3: the double of its beats and ticks.
        double vst3Position() const { return (double) quarterBeats + ((double) quarterTicks / 1920.0); }

        // As the LV2 plug-in works it out in 4/4 from Ardour's time:bar and
        // time:barBeat, which Ardour sends as a float made in float arithmetic.
        double lv2Position() const
        {
            const float barBeat = (float) (beat - 1) + ((float) ticks / 1920.0f);
            return (double) (bar - 1) * 4.0 + (double) barBeat;
        }
    };

    inline std::vector<Block> blocks (const juce::StringArray& said, int totalSamples)
    {
        std::vector<Block> result;
        for (const auto& entry : said)
        {
            const auto fields = juce::StringArray::fromTokens (entry, " ", "");
            if (fields.size() != 5)
                return {};

            Block block;
            block.firstSample = fields[0].getIntValue();
            block.quarterBeats = fields[1].upToFirstOccurrenceOf (":", false, false).getLargeIntValue();
            block.quarterTicks = fields[1].fromFirstOccurrenceOf (":", false, false).getLargeIntValue();
            block.bar = fields[2].getIntValue();
            block.beat = fields[3].getIntValue();
            block.ticks = fields[4].getIntValue();
            result.push_back (block);
        }

        for (size_t i = 0; i < result.size(); ++i)
            result[i].length = (i + 1 < result.size() ? result[i + 1].firstSample : totalSamples) - result[i].firstSample;
        return result;
    }

    struct ModelRender
    {
        std::vector<float> gains;
        std::vector<int> beats;  // samples where a dip begins
    };

    // The reference model through the bounce's blocks, each with the position
    // `positionOf` gives it; after `restingBefore` samples of a standing
    // transport, for a plug-in that Ardour ran before the bounce and did not
    // start afresh.
    template <typename PositionOf>
    ModelRender referenceRender (const std::vector<Block>& blocks, double tempo, float mixPercent, PositionOf&& positionOf,
                                 int restingBefore = 0)
    {
        reference::Ducker ducker;
        ducker.prepare (sampleRate);
        ducker.process (restingBefore, mixPercent, reference::HostTransport { tempo, std::nullopt, false });
        ModelRender render;

        for (const auto& block : blocks)
        {
            const auto result = ducker.process (block.length, mixPercent, reference::HostTransport { tempo, positionOf (block), true });
            render.gains.insert (render.gains.end(), result.gains.begin(), result.gains.end());
            for (auto beat : result.beats)
                render.beats.push_back (block.firstSample + beat);
        }
        return render;
    }

    // The first sample where the bounce is not `level` times the model's gain, described; empty if none.
    inline std::string firstDifference (const juce::AudioBuffer<float>& rendered, const ModelRender& model, float level, float tolerance)
    {
        for (int channel = 0; channel < rendered.getNumChannels(); ++channel)
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                if (std::abs (rendered.getSample (channel, i) - level * model.gains[(size_t) i]) > tolerance)
                    return "sample " + std::to_string (i) + ", channel " + std::to_string (channel) + ": " + std::to_string (rendered.getSample (channel, i))
                         + ", the model says " + std::to_string (level * model.gains[(size_t) i]);
        return {};
    }

    inline std::string join (const std::vector<int>& values)
    {
        std::string text;
        for (auto v : values)
            text += (text.empty() ? "" : " ") + std::to_string (v);
        return text;
    }
}
