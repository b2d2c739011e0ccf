#pragma once

#include "TempoMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>

namespace render
{
    // A cycle region of the timeline, in quarter notes; end > start.
    struct LoopRegion
    {
        double start;
        double end;
    };

    struct TransportSettings
    {
        double tempo = 120.0;          // beats per minute, before the first tempo change
        double startPosition = 0.0;    // quarter notes
        bool playing = true;
        std::optional<LoopRegion> loop;
        std::vector<TempoChange> tempoChanges;
    };

    // The simulated timeline of a host, block by block. While playing, the position
    // runs on at the tempo of the tempo map. Where it reaches the loop's end it jumps
    // back to the loop's start (keeping the fraction of a sample it overshot, so a
    // loop keeps its exact length however often it repeats), and where it crosses a
    // tempo change the new tempo takes over. The host cuts a block short at both
    // places, so every block runs at one tempo along a straight line, as the
    // plug-in assumes. While stopped, the position stands still.
    class HostTransport final
    {
    public:
        HostTransport (const TransportSettings& settings, double sampleRate);

        // How many of the next `wanted` samples form the next block: `wanted`, or
        // fewer where the loop jumps back or the tempo changes inside them.
        int nextBlockLength (int wanted) const;

        // What the play head reports for the block that starts now.
        juce::AudioPlayHead::PositionInfo currentPosition() const;

        double position() const;              // quarter notes, at the current block's first sample
        double tempo() const;                 // beats per minute of the current block
        double beatsPerSample() const;        // how far the position moves per sample; 0 when stopped
        std::int64_t sampleIndex() const { return currentSample; }

        // Moves past a block of `numSamples` samples (as returned by nextBlockLength).
        void advance (int numSamples);

    private:
        double positionAt (std::int64_t sample) const;
        std::int64_t firstSampleReaching (double target) const;
        void startSegment (std::int64_t sample, double startPosition);

        TransportSettings settings;
        TempoMap tempoMap;
        double sampleRate;

        // The straight stretch of timeline the current block lies on.
        std::int64_t segmentStartSample = 0;
        double segmentStartPosition = 0.0;
        double segmentBpm = 120.0;

        std::int64_t currentSample = 0;
    };
}
