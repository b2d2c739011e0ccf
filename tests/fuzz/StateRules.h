#pragma once

#include "../helpers/SavedStateReader.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <cctype>

// What loading a block into setStateInformation must do, by the rules of the
// saved state: a block is taken when it is at least 9 bytes, starts with the
// magic number, has a length field of 1 or more, and its text (cut to the data
// that is there, and at a zero byte) is safe to read and parses as XML whose
// root is "LumoDraveState" in any letter case. Anything else is ignored and
// changes nothing.
namespace stateRules
{
    struct Expectation
    {
        bool accepted = false;
        std::optional<float> mix;  // what "mix" must become, where the block says so plainly
        bool eitherWay = false;    // taken or ignored, both are right
    };

    // A value may be off by half the parameter's 0.1 step, where it is snapped to the grid.
    constexpr float mixTolerance = 0.05f + 1.0e-3f;

    // Well-formed UTF-8 by the table of the Unicode standard (3.9, table 3-7):
    // the allowed ranges of the second byte depend on the first.
    inline bool isWellFormedUtf8 (const std::uint8_t* p, size_t n)
    {
        const auto in = [] (std::uint8_t b, int lo, int hi) { return b >= lo && b <= hi; };
        size_t i = 0;
        while (i < n)
        {
            const auto b = p[i];
            const auto left = n - i;
            size_t length = 0;

            if (b <= 0x7f)                                     length = 1;
            else if (in (b, 0xc2, 0xdf))                       length = left >= 2 && in (p[i + 1], 0x80, 0xbf) ? 2 : 0;
            else if (b == 0xe0)                                length = left >= 3 && in (p[i + 1], 0xa0, 0xbf) && in (p[i + 2], 0x80, 0xbf) ? 3 : 0;
            else if (in (b, 0xe1, 0xec) || in (b, 0xee, 0xef)) length = left >= 3 && in (p[i + 1], 0x80, 0xbf) && in (p[i + 2], 0x80, 0xbf) ? 3 : 0;
            else if (b == 0xed)                                length = left >= 3 && in (p[i + 1], 0x80, 0x9f) && in (p[i + 2], 0x80, 0xbf) ? 3 : 0;
            else if (b == 0xf0)                                length = left >= 4 && in (p[i + 1], 0x90, 0xbf) && in (p[i + 2], 0x80, 0xbf) && in (p[i + 3], 0x80, 0xbf) ? 4 : 0;
            else if (in (b, 0xf1, 0xf3))                       length = left >= 4 && in (p[i + 1], 0x80, 0xbf) && in (p[i + 2], 0x80, 0xbf) && in (p[i + 3], 0x80, 0xbf) ? 4 : 0;
            else if (b == 0xf4)                                length = left >= 4 && in (p[i + 1], 0x80, 0x8f) && in (p[i + 2], 0x80, 0xbf) && in (p[i + 3], 0x80, 0xbf) ? 4 : 0;

            if (length == 0)
                return false;
            i += length;
        }
        return true;
    }

    // "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#" decimal digits ";" or
    // "&#x" hexadecimal digits ";", starting at `at`.
    inline bool isPlainReferenceAt (const std::string& text, size_t at)
    {
        for (const std::string entity : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (text.compare (at, entity.size(), entity) == 0)
                return true;

        auto i = at + 1;
        if (i >= text.size() || text[i] != '#')
            return false;

        const bool hex = ++i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;

        const auto firstDigit = i;
        while (i < text.size() && (hex ? std::isxdigit ((unsigned char) text[i]) : std::isdigit ((unsigned char) text[i])))
            ++i;

        return i > firstDigit && i < text.size() && text[i] == ';';
    }

    inline Expectation expectLoad (const void* data, size_t size, float currentMix)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        if (size < 9 || savedState::littleEndian32 (bytes) != hostVisible::stateBlockMagic)
            return {};

        const auto length = (std::int32_t) savedState::littleEndian32 (bytes + 4);
        if (length < 1)
            return {};

        // The text: as many bytes as the length says or the block holds, up to a zero.
        const auto* textStart = bytes + 8;
        const auto textBytes = (size_t) (std::find (textStart, textStart + std::min ((size_t) length, size - 8), 0) - textStart);

        // What this plug-in never writes and the framework's reader cannot be
        // trusted with is not read at all: a text of more than 64 KiB, malformed
        // UTF-8, declarations, comments and CDATA (anything starting "<!"), and
        // more than 256 tags.
        if (textBytes > 64 * 1024 || ! isWellFormedUtf8 (textStart, textBytes))
            return {};

        const std::string raw (reinterpret_cast<const char*> (textStart), textBytes);
        if (raw.find ("<!") != std::string::npos || std::count (raw.begin(), raw.end(), '<') > 256)
            return {};

        // Nor a processing instruction other than the declaration in front.
        if (const auto pi = raw.find ("<?"); pi != std::string::npos && (pi != raw.find ('<') || raw.find ("<?", pi + 2) != std::string::npos))
            return {};

        // Nor any entity but XML's five and complete character references.
        // (Read where each '&' stands, character by character: a regular
        // expression recurses once a digit, and a long run of digits would
        // run the rules' own stack out.)
        for (auto at = raw.find ('&'); at != std::string::npos; at = raw.find ('&', at + 1))
            if (! isPlainReferenceAt (raw, at))
                return {};

        const auto text = juce::String::fromUTF8 (raw.data(), (int) raw.size());
        const auto xml = juce::parseXML (text);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("LumoDraveState"))
            return {};

        // An element that names an attribute twice makes the XML malformed, and
        // "base64:name" is "name" to the value tree; one with more than 16
        // attributes is nothing like ours (two at most).
        const std::function<bool (const juce::XmlElement&)> hasForeignAttributes = [&] (const juce::XmlElement& e)
        {
            const auto count = e.getNumAttributes();
            if (count > 16)
                return true;
            std::set<juce::String> names;
            for (int a = 0; a < count; ++a)
            {
                const auto name = e.getAttributeName (a);
                if (! names.insert (name.startsWith ("base64:") ? name.substring (7) : name).second)
                    return true;
            }
            for (auto* child : e.getChildIterator())
                if (hasForeignAttributes (*child))
                    return true;
            return false;
        };
        if (hasForeignAttributes (*xml))
            return {};

        // Nor a state that would save beyond the caps (the reader forgives a
        // missing '>' and unclosed tags, which the writer closes): what the
        // processor saves is the XML of the value tree it made (which keeps no
        // text), and its mix may be written as the parameter holds it, a few
        // bytes and a tag either way; near a cap, taking it and ignoring it are
        // both right.
        constexpr size_t cap = 64 * 1024, nearTheCap = 64;
        constexpr long tagCap = 256, nearTheTagCap = 2;
        const std::function<void (juce::XmlElement&)> dropText = [&] (juce::XmlElement& e)
        {
            e.deleteAllTextElements();
            for (auto* child : e.getChildIterator())
                dropText (*child);
        };
        dropText (*xml);
        juce::MemoryOutputStream written;
        xml->writeTo (written, juce::XmlElement::TextFormat().singleLine());
        const auto* writtenText = static_cast<const char*> (written.getData());
        const auto writtenTags = (long) std::count (writtenText, writtenText + written.getDataSize(), '<');
        if (written.getDataSize() > cap + nearTheCap || writtenTags > tagCap + nearTheTagCap)
            return {};
        if (written.getDataSize() + nearTheCap > cap || writtenTags + nearTheTagCap > tagCap)
        {
            Expectation eitherWay;
            eitherWay.eitherWay = true;
            return eitherWay;
        }

        Expectation expectation;
        expectation.accepted = true;

        // Only the plain case is predicted: attributes in the tree's binary form
        // ("base64:...") are left to the other checks.
        const juce::XmlElement* mixElement = nullptr;
        int elementsWithTheId = 0;
        for (auto* child : xml->getChildIterator())
        {
            for (int a = 0; a < child->getNumAttributes(); ++a)
                if (child->getAttributeName (a).startsWith ("base64:"))
                    return expectation;

            if (child->getStringAttribute ("id") == "mix")
            {
                mixElement = child;
                ++elementsWithTheId;
            }
        }

        if (elementsWithTheId > 1)
            return {};  // a state naming the parameter twice is not taken
        if (elementsWithTheId == 0)
            expectation.mix = currentMix;
        else if (elementsWithTheId == 1 && ! mixElement->hasAttribute ("value"))
            expectation.mix = 100.0f;
        else if (elementsWithTheId == 1 && std::isnan (mixElement->getStringAttribute ("value").getDoubleValue()))
            expectation.mix = currentMix;  // a mix that is not a number keeps the current one
        else if (elementsWithTheId == 1)
            if (const auto value = savedState::plainNumber (mixElement->getStringAttribute ("value")); value && std::isfinite (*value))
                expectation.mix = (float) std::clamp (*value, 0.0, 100.0);

        return expectation;
    }
}
