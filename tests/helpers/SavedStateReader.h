#pragma once

#include "HostVisibleFacts.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

// Reads a block that getStateInformation wrote, from the format's own rules
// rather than through the framework's reader, and says what is wrong with it:
//   bytes 0..3   magic 0x21324356, little-endian
//   bytes 4..7   n, the length of the XML text, little-endian; the block is n + 9 bytes
//   bytes 8..    the XML text on one line after the standard declaration, then one zero byte
// The root element is "LumoDraveState" (in any letter case: a loaded state keeps
// the case it came with).
namespace savedState
{
    struct Reading
    {
        std::string problem;       // empty: well-formed
        std::optional<float> mix;  // the value of the first element with id "mix", when it is a plain number

        bool wellFormed() const { return problem.empty(); }
    };

    inline std::uint32_t littleEndian32 (const std::uint8_t* bytes)
    {
        return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8) | ((std::uint32_t) bytes[2] << 16) | ((std::uint32_t) bytes[3] << 24);
    }

    // A plain decimal number and nothing else: optional sign, digits, optional
    // fraction and exponent.
    inline std::optional<double> plainNumber (const juce::String& text)
    {
        const auto s = text.toStdString();
        if (s.empty() || s.find_first_not_of ("+-0123456789.eE") != std::string::npos)
            return std::nullopt;
        char* end = nullptr;
        const auto value = std::strtod (s.c_str(), &end);
        if (end != s.c_str() + s.size())
            return std::nullopt;
        return value;
    }

    inline Reading read (const void* data, size_t size)
    {
        Reading reading;
        const auto fail = [&reading] (std::string problem) { reading.problem = std::move (problem); return reading; };
        const auto* bytes = static_cast<const std::uint8_t*> (data);

        if (size < 9)
            return fail ("shorter than 9 bytes");
        if (littleEndian32 (bytes) != hostVisible::stateBlockMagic)
            return fail ("wrong magic number");

        const auto textLength = (size_t) littleEndian32 (bytes + 4);
        if (textLength + 9 != size)
            return fail ("length field " + std::to_string (textLength) + " in a block of " + std::to_string (size) + " bytes");
        if (bytes[8 + textLength] != 0)
            return fail ("no zero byte after the text");
        for (size_t i = 0; i < textLength; ++i)
            if (bytes[8 + i] == 0)
                return fail ("a zero byte inside the text");

        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) textLength);
        if (! text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <") || text.containsAnyOf ("\r\n"))
            return fail ("not a one-line XML document with the standard declaration");

        const auto xml = juce::parseXML (text);
        if (xml == nullptr)
            return fail ("the text is not well-formed XML");
        if (! xml->getTagName().equalsIgnoreCase ("LumoDraveState"))
            return fail ("root element <" + xml->getTagName().toStdString() + ">");

        // The parameter is stored in the first element that has its id.
        for (auto* child : xml->getChildIterator())
        {
            if (child->getStringAttribute ("id") != "mix")
                continue;
            const auto value = plainNumber (child->getStringAttribute ("value"));
            reading.mix = value ? std::optional<float> ((float) *value) : std::nullopt;
            break;
        }

        return reading;
    }

    inline Reading read (const juce::MemoryBlock& block) { return read (block.getData(), block.getSize()); }
}
