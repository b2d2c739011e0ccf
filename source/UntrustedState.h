#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

// Saved states come from anywhere: a preset downloaded from the internet goes
// straight to the framework's XML reader, which
//  - trusts its UTF-8: a malformed or truncated sequence makes it read past the
//    end of its buffer;
//  - recurses once per level of nesting, so a deep enough text exhausts the stack;
//  - expands entities from a document type definition, and can loop forever doing so;
//  - loops forever on a processing instruction ("<?...?>") inside an element
//    that text follows;
//  - steps past the end of its text after a character reference that the text
//    ends in ("&#x4" and nothing more);
//  - reads the text of an entity it does not know ("&name;") as XML of its own,
//    where the same faults can hide;
//  - keeps an attribute named twice in one element twice, which the value tree
//    then holds as two properties of one name, and saves as one.
// What this plug-in writes is plain UTF-8 that holds no document type, comment
// or CDATA section (nothing that starts with "<!"), no "<?" but the declaration
// in front, no entities but the five of XML itself and complete character
// references, and a handful of tags, so a state that is not like that is not
// ours: it is ignored like any unreadable one, before the reader sees it. Nor is
// XML that names an attribute twice in an element (no XML document may), or
// gives one element far more attributes than ours have: it is ignored once read.
//
// Every check here takes time in proportion to the state's size, and the size
// itself is capped: the framework's reader copies an attribute's whole value
// again for each entity in it, so its time grows with the square of a long
// enough value, and the host waits on its own UI thread while we read.
namespace lumodrave
{
    constexpr int maximumTagsInAState = 256;              // ours have 4; room for unknown extra children
    constexpr int maximumAttributesInAnElement = 16;      // ours have at most 2 ("id" and "value")
    constexpr size_t maximumStateTextBytes = 64 * 1024;   // ours have about 150

    // Strict UTF-8: every sequence complete, no overlong forms, no surrogates,
    // nothing above U+10FFFF.
    inline bool isWellFormedUtf8 (const std::uint8_t* bytes, size_t size) noexcept
    {
        for (size_t i = 0; i < size;)
        {
            const auto lead = bytes[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t extra = 0;
            std::uint32_t codePoint = 0, smallest = 0;

            if ((lead & 0xe0) == 0xc0)      { extra = 1; codePoint = lead & 0x1fu; smallest = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { extra = 2; codePoint = lead & 0x0fu; smallest = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { extra = 3; codePoint = lead & 0x07u; smallest = 0x10000; }
            else                            return false;

            if (size - i <= extra)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                const auto next = bytes[i + k];
                if ((next & 0xc0) != 0x80)
                    return false;
                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += extra + 1;
        }

        return true;
    }

    // One of XML's own five entities, or a character reference: "&#" then
    // decimal digits, or "&#x" then hexadecimal ones, then ';'.
    inline bool isPlainReference (const std::uint8_t* text, size_t size, size_t ampersand) noexcept
    {
        for (const std::string_view entity : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (size - ampersand >= entity.size() && std::memcmp (text + ampersand, entity.data(), entity.size()) == 0)
                return true;

        if (size - ampersand < 2 || text[ampersand + 1] != '#')
            return false;

        auto i = ampersand + 2;
        const bool hex = i < size && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;

        const auto digitsStart = i;
        while (i < size && (hex ? std::isxdigit (text[i]) : std::isdigit (text[i])))
            ++i;

        return i > digitsStart && i < size && text[i] == ';';
    }

    // Whether the framework's reader may be given this block. Its text is taken
    // the way the reader takes it: after the magic number and the length field,
    // as many bytes as the length says or the block holds, up to a zero byte.
    // A block the reader takes no text from at all is harmless. The text is
    // looked at no further than the cap, however large the block.
    inline bool isSafeToRead (const void* data, int sizeInBytes) noexcept
    {
        constexpr juce::uint32 magicXmlNumber = 0x21324356;

        if (data == nullptr)
            return false;

        if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
            return true;

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (length <= 0)
            return true;

        const auto* text = static_cast<const std::uint8_t*> (data) + 8;
        const auto available = (size_t) std::min (sizeInBytes - 8, length);
        const auto looked = std::min (available, maximumStateTextBytes + 1);
        const auto size = (size_t) (std::find (text, text + looked, std::uint8_t { 0 }) - text);

        if (size > maximumStateTextBytes)
            return false;

        if (! isWellFormedUtf8 (text, size))
            return false;

        int tags = 0;
        for (size_t i = 0; i < size; ++i)
        {
            const auto next = i + 1 < size ? text[i + 1] : 0;

            if (text[i] == '<')
            {
                ++tags;
                if (tags > maximumTagsInAState || next == '!' || (next == '?' && tags > 1))
                    return false;
            }
            else if (text[i] == '&' && ! isPlainReference (text, size, i))
            {
                return false;
            }
        }

        return true;
    }

    // Whether every element keeps to attributes a state of ours can have: not
    // far more of them than ours, none named twice. Each element's list is
    // counted once, and its few names are sorted and compared side by side. The
    // value tree reads "base64:name" as the property "name" in binary form, so
    // the two are one name.
    inline bool hasAttributesOfOurKind (const juce::XmlElement& root)
    {
        juce::Array<const juce::XmlElement*> toVisit { &root };
        juce::String names[maximumAttributesInAnElement];

        while (! toVisit.isEmpty())
        {
            const auto* element = toVisit.removeAndReturn (toVisit.size() - 1);
            const auto count = element->getNumAttributes();

            if (count > maximumAttributesInAnElement)
                return false;

            for (int a = 0; a < count; ++a)
            {
                const auto& name = element->getAttributeName (a);
                names[a] = name.startsWith ("base64:") ? name.substring (7) : name;
            }

            std::sort (names, names + count);

            if (std::adjacent_find (names, names + count) != names + count)
                return false;

            for (const auto* child : element->getChildIterator())
                toVisit.add (child);
        }

        return true;
    }
}
