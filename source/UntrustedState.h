#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

// Saved states come from anywhere: a preset downloaded from the internet is
// read by the framework's XML reader, which recurses once per level of nesting
// (a deep enough text exhausts the stack) and expands entities from a document
// type definition (and can loop forever doing so). What this plug-in writes
// never holds a document type, comment or CDATA section (nothing that starts
// with "<!") and has a handful of tags, so a state with either is not ours: it
// is ignored like any unreadable one, before the reader sees it.
namespace lumodrave
{
    constexpr int maximumTagsInAState = 256;  // ours have 4; room for unknown extra children

    // The text of a state block as the framework's reader decodes it (an
    // overlong UTF-8 sequence becomes a real '<' there, so the decoded text is
    // what must be checked). Empty when the block holds no text for the reader.
    inline juce::String stateTextOf (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magicXmlNumber = 0x21324356;

        if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
            return {};

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (length <= 0)
            return {};

        return juce::String::fromUTF8 (static_cast<const char*> (data) + 8, std::min (sizeInBytes - 8, length));
    }

    inline bool isSafeToParse (const juce::String& text)
    {
        int tags = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if (*p != '<')
                continue;
            if (++tags > maximumTagsInAState || *(p + 1) == '!')
                return false;
        }

        return true;
    }
}
