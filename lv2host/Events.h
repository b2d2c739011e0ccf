#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace lv2host
{
    // What a host's transport says, as a time:Position object on the plug-in's
    // control input, `frameOffset` frames into the run. Only the fields given
    // are written, each with the atom type hosts use for it, so a test can send
    // exactly what a particular host sends.
    struct Position
    {
        std::int64_t frameOffset = 0;

        std::optional<float> speed;            // atom:Float; 1 rolling, 0 stopped
        std::optional<std::int64_t> frame;     // atom:Long; the transport's sample position
        std::optional<std::int64_t> bar;       // atom:Long; counted from 0
        std::optional<float> barBeat;          // atom:Float; beats into the bar
        std::optional<double> beat;            // atom:Double; beats from the start
        std::optional<std::int32_t> beatUnit;  // atom:Int; the note value of a beat, 4 for a quarter
        std::optional<float> beatsPerBar;      // atom:Float
        std::optional<float> beatsPerMinute;   // atom:Float
    };

    // The transport rolling from the song's start at a tempo, in 4/4, in the
    // keys Ardour sends (bar and beat within it, no time:beat).
    inline Position rollingFromTheStart (float beatsPerMinute)
    {
        Position start;
        start.speed = 1.0f;
        start.bar = 0;
        start.barBeat = 0.0f;
        start.beatUnit = 4;
        start.beatsPerBar = 4.0f;
        start.beatsPerMinute = beatsPerMinute;
        return start;
    }

    // A parameter set through the patch extension: a patch:Set object with
    // patch:property (a URID) and patch:value (atom:Float, in the parameter's
    // own units). The same shape comes back from the plug-in's output.
    struct ParameterSet
    {
        std::int64_t frameOffset = 0;
        std::string property;  // the parameter's URI
        float value = 0.0f;
    };

    using Event = std::variant<Position, ParameterSet>;

    inline std::int64_t frameOffsetOf (const Event& event)
    {
        return std::visit ([] (const auto& e) { return e.frameOffset; }, event);
    }
}
