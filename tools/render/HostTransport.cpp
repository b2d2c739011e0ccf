/*
 * Computes where each block of the render lies on a timeline with tempo changes and an optional
 * loop. The timeline is held as one straight segment (a start sample, a start position and one
 * tempo), from which positionAt() derives the position. For each block the caller asks
 * nextBlockLength(), reads position and tempo, then calls advance() with that length. advance()
 * starts a new segment after a loop jump or a change of tempo; nextBlockLength() has already ended
 * the block there.
 */
#include "HostTransport.h"

#include <algorithm>
#include <cmath>

namespace render
{
    namespace
    {
        constexpr int beatsPerBar = 4;  // the renderer's timeline is in 4/4
    }

    HostTransport::HostTransport (const TransportSettings& settingsToUse, double rate)
        : settings (settingsToUse),
          tempoMap (settingsToUse.tempo, settingsToUse.tempoChanges),
          sampleRate (rate)
    {
        startSegment (0, settings.startPosition);
    }

    void HostTransport::startSegment (std::int64_t sample, double startPosition)
    {
        segmentStartSample = sample;
        segmentStartPosition = startPosition;
        segmentBpm = tempoMap.tempoAt (startPosition);
    }

    double HostTransport::positionAt (std::int64_t sample) const
    {
        if (! settings.playing)
            return segmentStartPosition;

        // One product from the segment's start, never a running sum, so the
        // position does not drift however many blocks a segment lasts.
        return segmentStartPosition + (double) (sample - segmentStartSample) * segmentBpm / (60.0 * sampleRate);
    }

    std::int64_t HostTransport::firstSampleReaching (double target) const
    {
        // Needs a playing transport: while stopped, positionAt() stays put and the loop that
        // counts up would never reach a later target.
        const auto samplesAway = (target - segmentStartPosition) * 60.0 * sampleRate / segmentBpm;
        auto sample = segmentStartSample + std::max<std::int64_t> (0, (std::int64_t) std::ceil (samplesAway));

        // The estimate may be a sample off either way; settle it with the very
        // formula the positions are reported with.
        while (positionAt (sample) < target)
            ++sample;
        while (sample > segmentStartSample && positionAt (sample - 1) >= target)
            --sample;

        return sample;
    }

    int HostTransport::nextBlockLength (int wanted) const
    {
        if (! settings.playing || wanted <= 0)
            return std::max (wanted, 0);

        const auto now = position();
        auto boundary = tempoMap.nextChangeAfter (now);

        // Past the loop's end there is no jump to cut for, so a start beyond the region plays
        // straight on.
        if (settings.loop && now < settings.loop->end)
            boundary = std::min (boundary, settings.loop->end);

        if (! std::isfinite (boundary))
            return wanted;

        const auto samplesToBoundary = firstSampleReaching (boundary) - currentSample;
        // At 48000 Hz and 120 BPM a quarter note lasts 24000 samples, so from 3.75 to a boundary
        // at 4 the block gets at most 6000. The lower limit of 1 keeps the render moving.
        return (int) std::clamp<std::int64_t> (samplesToBoundary, 1, wanted);
    }

    void HostTransport::advance (int numSamples)
    {
        const auto before = position();
        currentSample += numSamples;

        if (! settings.playing)
            return;

        const auto now = position();

        if (settings.loop && before < settings.loop->end && now >= settings.loop->end)
        {
            const auto length = settings.loop->end - settings.loop->start;
            // The overshoot is carried over: with a loop from 0 to 4, position 4.25 lands on 0.25.
            // startSegment() then looks up the tempo at the landing place.
            startSegment (currentSample, settings.loop->start + std::fmod (now - settings.loop->end, length));
        }
        else if (! juce::exactlyEqual (tempoMap.tempoAt (now), segmentBpm))
        {
            // Both tempos come from tempoAt(), so an exact comparison is enough; a change to the
            // same tempo keeps the segment.
            startSegment (currentSample, now);
        }
    }

    double HostTransport::position() const        { return positionAt (currentSample); }
    double HostTransport::tempo() const           { return segmentBpm; }
    double HostTransport::beatsPerSample() const  { return settings.playing ? segmentBpm / (60.0 * sampleRate) : 0.0; }

    juce::AudioPlayHead::PositionInfo HostTransport::currentPosition() const
    {
        const auto ppq = position();
        const auto seconds = tempoMap.secondsAt (ppq);
        // Rounding down also suits a count-in: position -1 lies in bar -1, which starts at -4.
        const auto bar = std::floor (ppq / beatsPerBar);

        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (segmentBpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { beatsPerBar, 4 });
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (bar * beatsPerBar);
        info.setBarCount ((juce::int64) bar);
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples ((juce::int64) std::llround (seconds * sampleRate));
        info.setIsPlaying (settings.playing);
        info.setIsRecording (false);
        info.setIsLooping (settings.loop.has_value());

        if (settings.loop)
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { settings.loop->start, settings.loop->end });

        return info;
    }
}
