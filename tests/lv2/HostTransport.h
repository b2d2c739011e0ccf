#pragma once

#include "Events.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

// An independent model of a host's transport as an LV2 host runs a plug-in
// through it: the runs (blocks) the host makes, where the transport stands at
// the start of each, and the time:Position events it sends, the way Ardour and
// jalv do: only when something changes (the start, a stop or start, a
// relocate, the loop jumping back, a tempo change), never in the runs between.
//
// Between two changes the position follows the host's sample clock: the
// quarter notes at the last change plus the samples since, at the tempo. The
// host splits a run where a change falls (a loop's end, a relocate), as Ardour
// does, so every event is at the start of its run.
namespace hostTransport
{
    // How the host writes the position: as Ardour does, the bar and the beats
    // into it (time:bar, time:barBeat, a float), or as jalv and Qtractor do,
    // the beats from the start (time:beat). Beats count time:beatUnit notes.
    enum class Style { barAndBeat, beat };

    struct Change
    {
        long long atSample;
        std::optional<double> quarters;  // a relocate
        std::optional<double> tempo;     // quarter notes per minute
        std::optional<bool> playing;
    };

    struct Scenario
    {
        std::string name;
        int sampleRate = 48000;
        std::vector<int> runLengths { 512 };  // the host's runs, repeated
        long long totalSamples = 48000;
        double quarters = 0.0;                // where the transport starts
        double tempo = 120.0;
        bool playing = true;
        int beatUnit = 4, beatsPerBar = 4;
        Style style = Style::barAndBeat;
        std::optional<std::pair<double, double>> loop;  // start and end, quarter notes
        std::vector<Change> changes;                    // in order of their samples
    };

    struct Run
    {
        long long firstSample = 0;
        int length = 0;
        double quarters = 0.0;  // at its first sample
        double tempo = 120.0;
        bool playing = false;
        std::optional<lv2host::Position> event;  // what the host sends in it
    };

    namespace detail
    {
        struct Anchor
        {
            double quarters;
            long long sample;
        };

        // The host's sample clock: quarter notes `samples` after the anchor.
        inline double quartersAfter (const Anchor& anchor, long long sample, double tempo, bool playing, int sampleRate)
        {
            if (! playing)
                return anchor.quarters;
            return anchor.quarters + ((double) (sample - anchor.sample) * tempo) / (60.0 * sampleRate);
        }

        // The event for a transport at `quarters`, and the quarter notes the
        // plug-in reads back from it (the bar's beats go through a float).
        inline std::pair<lv2host::Position, double> positionEvent (const Scenario& s, double quarters, long long sample,
                                                                   double tempo, bool playing)
        {
            lv2host::Position p;
            p.speed = playing ? 1.0f : 0.0f;
            p.frame = sample;
            p.beatUnit = s.beatUnit;
            p.beatsPerBar = (float) s.beatsPerBar;
            p.beatsPerMinute = (float) tempo;

            const auto beats = quarters * s.beatUnit / 4.0;
            if (s.style == Style::beat)
            {
                p.beat = beats;
                return { p, beats * 4.0 / s.beatUnit };
            }

            const auto bar = std::floor (beats / s.beatsPerBar);
            p.bar = (long long) bar;
            p.barBeat = (float) (beats - bar * s.beatsPerBar);
            return { p, (bar * s.beatsPerBar + (double) *p.barBeat) * 4.0 / s.beatUnit };
        }
    }

    inline std::vector<Run> runsOf (const Scenario& s)
    {
        std::vector<Run> runs;
        double tempo = s.tempo;
        bool playing = s.playing;
        detail::Anchor anchor { s.quarters, 0 };
        bool changed = true;  // the first run tells where the transport is
        size_t nextChange = 0, nextLength = 0;

        for (long long sample = 0; sample < s.totalSamples;)
        {
            // What changes here, and where the transport then stands.
            auto quarters = detail::quartersAfter (anchor, sample, tempo, playing, s.sampleRate);

            while (nextChange < s.changes.size() && s.changes[nextChange].atSample == sample)
            {
                const auto& c = s.changes[nextChange++];
                quarters = c.quarters.value_or (quarters);
                tempo = c.tempo.value_or (tempo);
                playing = c.playing.value_or (playing);
                changed = true;
            }

            if (playing && s.loop && quarters >= s.loop->second)
            {
                quarters = s.loop->first + (quarters - s.loop->second);
                changed = true;
            }

            Run run;
            run.firstSample = sample;
            run.tempo = tempo;
            run.playing = playing;
            run.quarters = quarters;

            if (changed)
            {
                auto [event, readBack] = detail::positionEvent (s, quarters, sample, tempo, playing);
                run.event = event;
                run.quarters = readBack;
                anchor = { readBack, sample };
                changed = false;
            }

            // The run ends at its length, or earlier where a change falls or the loop ends.
            auto end = std::min (sample + s.runLengths[nextLength++ % s.runLengths.size()], s.totalSamples);
            if (nextChange < s.changes.size())
                end = std::min (end, s.changes[nextChange].atSample);
            if (playing && s.loop && run.quarters < s.loop->second)
            {
                const auto loopEnd = anchor.sample
                                     + (long long) std::ceil ((s.loop->second - anchor.quarters) * 60.0 * s.sampleRate / tempo);
                end = std::min (end, std::max (loopEnd, sample + 1));
            }

            run.length = (int) (end - sample);
            runs.push_back (run);
            sample = end;
        }

        return runs;
    }
}
