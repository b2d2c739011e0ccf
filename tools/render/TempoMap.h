#pragma once

#include <vector>

namespace render
{
    // A change of tempo at a musical position, as a host's tempo track holds it.
    struct TempoChange
    {
        double position;  // quarter notes
        double bpm;       // beats per minute
    };

    // The tempo as a function of musical position: the initial tempo holds before
    // the first change, and each change holds until the next one. A transport
    // that loops back before a change therefore returns to the earlier tempo.
    class TempoMap final
    {
    public:
        TempoMap (double initialBpm, std::vector<TempoChange> changes);

        double tempoAt (double position) const;

        // The position of the first change strictly after `position`, or infinity.
        double nextChangeAfter (double position) const;

        // Seconds from position 0 to `position`; negative before it.
        double secondsAt (double position) const;

    private:
        double secondsBetween (double from, double to) const;  // from <= to

        double initialBpm;
        std::vector<TempoChange> changes;  // sorted by position, one per position
    };
}
