#pragma once

#include "Events.h"
#include "UridMap.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>

#include <cstdint>
#include <vector>

namespace lv2host
{
    // The buffer of one atom port: 8-byte aligned, as atoms must be, with a
    // capacity fixed when it is made.
    class AtomBuffer final
    {
    public:
        explicit AtomBuffer (std::uint32_t capacityInBytes);

        LV2_Atom_Sequence* sequence() noexcept { return reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }
        const LV2_Atom_Sequence* sequence() const noexcept { return reinterpret_cast<const LV2_Atom_Sequence*> (words.data()); }
        std::uint32_t capacity() const noexcept { return static_cast<std::uint32_t> (words.size() * sizeof (std::uint64_t)); }

    private:
        std::vector<std::uint64_t> words;
    };

    // Events into the atom sequences a plug-in reads, and parameter sets out of
    // the ones it writes. Every URID it needs is mapped when it is made.
    class Sequences final
    {
    public:
        explicit Sequences (UridMap&);

        // The events as an atom:Sequence, in frame order (events at the same
        // frame keep their order). When they do not fit, the buffer holds an
        // empty sequence and the answer is false.
        bool write (const std::vector<Event>& events, AtomBuffer&);

        // An atom:Sequence with no events.
        void writeEmpty (AtomBuffer&);

        // The buffer as an output port needs it before every run: an atom:Chunk
        // that spans the whole capacity, telling the plug-in how much it may write.
        void prepareOutput (AtomBuffer&) const;

        // Appends the patch:Set objects found in a sequence the plug-in wrote.
        // Reads only within the buffer, whatever sizes the plug-in wrote; a set
        // whose property is not a URID or whose value is not a number is left out.
        void readParameterSets (const AtomBuffer&, std::vector<ParameterSet>& sets) const;

    private:
        bool writePosition (const Position&);
        bool writeParameterSet (const ParameterSet&);

        UridMap& urids;
        LV2_Atom_Forge forge;
        LV2_Atom_Forge_Frame sequenceFrame {}, objectFrame {};  // the forge keeps pointers to these while it writes
        std::vector<const Event*> ordered;

        LV2_URID atomChunk, atomSequence, atomObject, atomBlank, atomURID, atomFloat, atomDouble, atomInt, atomLong;
        LV2_URID timePosition, timeSpeed, timeFrame, timeBar, timeBarBeat, timeBeat, timeBeatUnit, timeBeatsPerBar, timeBeatsPerMinute;
        LV2_URID patchSet, patchProperty, patchValue;
    };
}
