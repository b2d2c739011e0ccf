/*
 * Treats tempo as a step function over quarter notes and integrates it to turn musical positions
 * into seconds. The constructor sorts the changes and leaves one per position, and the binary
 * searches of the lookups depend on that order.
 */
#include "TempoMap.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <limits>

namespace render
{
    TempoMap::TempoMap (double initial, std::vector<TempoChange> changesToUse)
        : initialBpm (initial)
    {
        // The sort must be stable: equal positions keep the order they were given in, which the
        // merging below needs to let the last one win.
        std::stable_sort (changesToUse.begin(), changesToUse.end(),
                          [] (const auto& a, const auto& b) { return a.position < b.position; });

        // Two changes at one position: the one given last wins, as it would on a tempo track.
        for (const auto& change : changesToUse)
        {
            if (! changes.empty() && juce::exactlyEqual (changes.back().position, change.position))
                changes.back() = change;
            else
                changes.push_back (change);
        }
    }

    double TempoMap::tempoAt (double position) const
    {
        const auto after = std::upper_bound (changes.begin(), changes.end(), position,
                                             [] (double p, const auto& change) { return p < change.position; });
        return after == changes.begin() ? initialBpm : std::prev (after)->bpm;
    }

    double TempoMap::nextChangeAfter (double position) const
    {
        const auto after = std::upper_bound (changes.begin(), changes.end(), position,
                                             [] (double p, const auto& change) { return p < change.position; });
        return after == changes.end() ? std::numeric_limits<double>::infinity() : after->position;
    }

    double TempoMap::secondsAt (double position) const
    {
        return position >= 0.0 ? secondsBetween (0.0, position) : -secondsBetween (position, 0.0);
    }

    double TempoMap::secondsBetween (double from, double to) const
    {
        double seconds = 0.0;

        // Sums one stretch of constant tempo at a time. At 120 bpm with a change to 60 at position
        // 4, going from 0 to 6 gives 4 * 60 / 120 + 2 * 60 / 60 = 4 seconds.
        for (auto x = from; x < to;)
        {
            const auto end = std::min (to, nextChangeAfter (x));
            seconds += (end - x) * 60.0 / tempoAt (x);
            x = end;
        }

        return seconds;
    }
}
