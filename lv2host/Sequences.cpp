/*
 * Builds the atom sequences a plug-in reads and takes parameter changes out of the ones it writes.
 * On the way in, write() orders the events, points the one shared forge at the buffer and has each
 * event appended by the writer for its kind; if one does not fit, the whole sequence gives way to
 * an empty one. On the way out, prepareOutput() must mark the buffer before the plug-in runs, and
 * readParameterSets() relies on that mark afterwards. The forge, its frames and the ordered list
 * are members, so one object can do only one write at a time.
 */
#include "Sequences.h"

#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cstring>

namespace lv2host
{
    // Rounds up to whole 8-byte words, so capacity() can exceed what was asked: 100 bytes become
    // 13 words, or 104. Ask for at least 16, the sequence header that writeEmpty() and
    // prepareOutput() assume is there.
    AtomBuffer::AtomBuffer (std::uint32_t capacityInBytes)
        : words ((capacityInBytes + sizeof (std::uint64_t) - 1) / sizeof (std::uint64_t), 0)
    {
    }

    // The map is kept by reference and used again later, for property URIs, so it must outlive
    // this object.
    Sequences::Sequences (UridMap& map)
        : urids (map),
          atomChunk (map.map (LV2_ATOM__Chunk)),
          atomSequence (map.map (LV2_ATOM__Sequence)),
          atomObject (map.map (LV2_ATOM__Object)),
          atomBlank (map.map (LV2_ATOM__Blank)),
          atomURID (map.map (LV2_ATOM__URID)),
          atomFloat (map.map (LV2_ATOM__Float)),
          atomDouble (map.map (LV2_ATOM__Double)),
          atomInt (map.map (LV2_ATOM__Int)),
          atomLong (map.map (LV2_ATOM__Long)),
          timePosition (map.map (LV2_TIME__Position)),
          timeSpeed (map.map (LV2_TIME__speed)),
          timeFrame (map.map (LV2_TIME__frame)),
          timeBar (map.map (LV2_TIME__bar)),
          timeBarBeat (map.map (LV2_TIME__barBeat)),
          timeBeat (map.map (LV2_TIME__beat)),
          timeBeatUnit (map.map (LV2_TIME__beatUnit)),
          timeBeatsPerBar (map.map (LV2_TIME__beatsPerBar)),
          timeBeatsPerMinute (map.map (LV2_TIME__beatsPerMinute)),
          patchSet (map.map (LV2_PATCH__Set)),
          patchProperty (map.map (LV2_PATCH__property)),
          patchValue (map.map (LV2_PATCH__value))
    {
        lv2_atom_forge_init (&forge, map.mapInterface());
    }

    // In a buffer, the forge answers 0 for what does not fit and carries on
    // with what comes next, so every step is checked. A frame is popped even
    // then: the forge pushed it only if its header fitted.
    bool Sequences::writePosition (const Position& position)
    {
        // If the time stamp does not fit, the object call is skipped and never sets the frame.
        // Without this reset the pop below would act on what the previous event left in it.
        objectFrame = {};
        bool fits = lv2_atom_forge_frame_time (&forge, position.frameOffset) != 0
                    && lv2_atom_forge_object (&forge, &objectFrame, 0, timePosition) != 0;

        // Once false, fits stays false, and no further key is written.
        const auto key = [&] (LV2_URID urid) { fits = fits && lv2_atom_forge_key (&forge, urid) != 0; };
        const auto check = [&] (LV2_Atom_Forge_Ref ref) { fits = fits && ref != 0; };

        // A missing field leaves out its key as well, while a field that is there is written even
        // when it holds 0. The inner test of fits is needed because the forge call is an argument,
        // evaluated before check() could prevent it: a value could otherwise land without its key.
        if (position.frame)          { key (timeFrame);          if (fits) check (lv2_atom_forge_long (&forge, *position.frame)); }
        if (position.speed)          { key (timeSpeed);          if (fits) check (lv2_atom_forge_float (&forge, *position.speed)); }
        if (position.bar)            { key (timeBar);            if (fits) check (lv2_atom_forge_long (&forge, *position.bar)); }
        if (position.barBeat)        { key (timeBarBeat);        if (fits) check (lv2_atom_forge_float (&forge, *position.barBeat)); }
        if (position.beat)           { key (timeBeat);           if (fits) check (lv2_atom_forge_double (&forge, *position.beat)); }
        if (position.beatUnit)       { key (timeBeatUnit);       if (fits) check (lv2_atom_forge_int (&forge, *position.beatUnit)); }
        if (position.beatsPerBar)    { key (timeBeatsPerBar);    if (fits) check (lv2_atom_forge_float (&forge, *position.beatsPerBar)); }
        if (position.beatsPerMinute) { key (timeBeatsPerMinute); if (fits) check (lv2_atom_forge_float (&forge, *position.beatsPerMinute)); }

        // While a frame is on the forge's stack, all that is written adds to its size. Left there,
        // this object would swallow the next event.
        lv2_atom_forge_pop (&forge, &objectFrame);
        return fits;
    }

    bool Sequences::writeParameterSet (const ParameterSet& set)
    {
        objectFrame = {};
        // One set takes 72 bytes: 8 for the time, 16 for the object header, then twice 8 for a key
        // and 16 for a padded 4-byte value. With the 16-byte sequence header, a single set needs a
        // buffer of 88.
        const bool fits = lv2_atom_forge_frame_time (&forge, set.frameOffset) != 0
                          && lv2_atom_forge_object (&forge, &objectFrame, 0, patchSet) != 0
                          && lv2_atom_forge_key (&forge, patchProperty) != 0
                          && lv2_atom_forge_urid (&forge, urids.map (set.property)) != 0
                          && lv2_atom_forge_key (&forge, patchValue) != 0
                          && lv2_atom_forge_float (&forge, set.value) != 0;

        lv2_atom_forge_pop (&forge, &objectFrame);
        return fits;
    }

    bool Sequences::write (const std::vector<Event>& events, AtomBuffer& buffer)
    {
        // A sequence is in time order; hosts sort what they gather before sending it.
        ordered.clear();
        // Pointers are sorted, so the caller's vector stays as it is. They are good only during
        // this call.
        for (const auto& event : events)
            ordered.push_back (&event);

        // The sort must be stable: of two values for one parameter at the same frame, the one
        // given last has to arrive last. Offsets 64, 0, 64 go out as the second, the first, the
        // third.
        std::stable_sort (ordered.begin(), ordered.end(),
                          [] (const Event* a, const Event* b) { return frameOffsetOf (*a) < frameOffsetOf (*b); });

        // This also puts the forge back to offset 0 with no open frames, so nothing carries over
        // from an earlier write.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (buffer.sequence()), buffer.capacity());

        sequenceFrame = {};
        bool fits = lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0) != 0;

        for (const auto* event : ordered)
        {
            // Stopping here matters, since a smaller event later on might still fit and leave a
            // sequence with a silent gap.
            if (! fits)
                break;

            // A new kind of event needs its own branch: std::get throws for anything but a
            // ParameterSet.
            if (const auto* position = std::get_if<Position> (event))
                fits = writePosition (*position);
            else
                fits = writeParameterSet (std::get<ParameterSet> (*event));
        }

        lv2_atom_forge_pop (&forge, &sequenceFrame);

        // Events already written may remain in the memory, but the header's new size no longer
        // covers them.
        if (! fits)
            writeEmpty (buffer);

        return fits;
    }

    void Sequences::writeEmpty (AtomBuffer& buffer)
    {
        auto* sequence = buffer.sequence();
        sequence->atom.type = atomSequence;
        // An atom's size leaves out its own header, so an empty sequence states 8 bytes, not 16.
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }

    void Sequences::prepareOutput (AtomBuffer& buffer) const
    {
        auto* sequence = buffer.sequence();
        sequence->atom.type = atomChunk;
        // For a capacity of 1024 this states 1016, the room after the atom header.
        sequence->atom.size = buffer.capacity() - static_cast<std::uint32_t> (sizeof (LV2_Atom));
    }

    void Sequences::readParameterSets (const AtomBuffer& buffer, std::vector<ParameterSet>& sets) const
    {
        const auto* sequence = buffer.sequence();

        // Still the chunk the host put there: the plug-in wrote nothing.
        if (sequence->atom.type != atomSequence)
            return;

        const auto* body = reinterpret_cast<const std::uint8_t*> (&sequence->body);
        // The size is the plug-in's word, so it is capped at the room there is: at most 1016 in a
        // buffer of 1024.
        const std::size_t bodySize = std::min<std::size_t> (sequence->atom.size, buffer.capacity() - sizeof (LV2_Atom));
        const auto* end = body + bodySize;

        const auto readNumber = [this] (const LV2_Atom* atom, float& value)
        {
            const auto* data = reinterpret_cast<const std::uint8_t*> (atom + 1);
            // The argument only selects the type to read; its value is overwritten.
            const auto read = [data] (auto number) { std::memcpy (&number, data, sizeof (number)); return number; };

            // Type and size must both match before any byte is read. Wider numbers are rounded to
            // float: the integer 16777217 comes out as 16777216.
            if (atom->type == atomFloat && atom->size == sizeof (float))              value = read (0.0f);
            else if (atom->type == atomDouble && atom->size == sizeof (double))       value = static_cast<float> (read (0.0));
            else if (atom->type == atomInt && atom->size == sizeof (std::int32_t))    value = static_cast<float> (read (std::int32_t {}));
            else if (atom->type == atomLong && atom->size == sizeof (std::int64_t))   value = static_cast<float> (read (std::int64_t {}));
            else return false;

            return true;
        };

        for (auto* place = body + sizeof (LV2_Atom_Sequence_Body);
             static_cast<std::size_t> (end - place) >= sizeof (LV2_Atom_Event);)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (place);
            const std::size_t eventSize = sizeof (LV2_Atom_Event) + event->body.size;

            // An event claiming more bytes than remain ends the reading; sets found before it are
            // kept.
            if (eventSize > static_cast<std::size_t> (end - place))
                break;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            // The size test has to come before otype is read, as a shorter body does not contain
            // it. Events of other kinds are passed over.
            if ((event->body.type == atomObject || event->body.type == atomBlank)
                && event->body.size >= sizeof (LV2_Atom_Object_Body)
                && object->body.otype == patchSet)
            {
                const auto* property = reinterpret_cast<const std::uint8_t*> (object + 1);
                const auto* objectEnd = reinterpret_cast<const std::uint8_t*> (&object->body) + object->atom.size;
                // Both are gathered first and judged after the loop, so their order in the object
                // does not matter. If a key occurs twice, the last one counts.
                const LV2_Atom* propertyAtom = nullptr;
                const LV2_Atom* valueAtom = nullptr;

                while (static_cast<std::size_t> (objectEnd - property) >= sizeof (LV2_Atom_Property_Body))
                {
                    const auto* item = reinterpret_cast<const LV2_Atom_Property_Body*> (property);
                    const std::size_t itemSize = sizeof (LV2_Atom_Property_Body) + item->value.size;

                    if (itemSize > static_cast<std::size_t> (objectEnd - property))
                        break;

                    if (item->key == patchProperty)
                        propertyAtom = &item->value;
                    else if (item->key == patchValue)
                        valueAtom = &item->value;

                    property += lv2_atom_pad_size (static_cast<std::uint32_t> (itemSize));
                }

                float value = 0.0f;

                if (propertyAtom != nullptr && propertyAtom->type == atomURID && propertyAtom->size == sizeof (LV2_URID)
                    && valueAtom != nullptr && readNumber (valueAtom, value))
                {
                    // A null result must not reach the string's constructor, hence the fallback;
                    // the set is still appended.
                    const auto* uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (propertyAtom)->body);
                    sets.push_back ({ event->time.frames, uri != nullptr ? uri : "", value });
                }
            }

            place += lv2_atom_pad_size (static_cast<std::uint32_t> (eventSize));
        }
    }
}
