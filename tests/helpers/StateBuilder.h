#pragma once

#include "HostVisibleFacts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The three layers of the state a host stores for the component, built by hand
// from their layout rather than by the framework or the SDK:
//  - the processor's block: magic, length, the XML text, a zero;
//  - the middle layer: that block, 8 zero bytes, the client's private data (a
//    value tree "JUCEPrivateData" holding the boolean "Bypass"), its length as
//    a 64-bit little-endian number, and the marker "JUCEPrivateData";
//  - the VST 2 compatible bank: a "VstW" header with the bypass flag, then
//    "CcnK" / "FBCh" with the plug-in ID and version and the middle layer as
//    its chunk, every number big-endian.
namespace stateBuilder
{
    using Bytes = std::vector<std::uint8_t>;

    using hostVisible::bank::pluginId;
    using hostVisible::bank::pluginVersion;

    // The standard declaration in front of the XML, as the framework writes it.
    const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?> )";

    inline void appendBigEndian (Bytes& bytes, std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back (static_cast<std::uint8_t> (value >> shift));
    }

    inline void appendLittleEndian (Bytes& bytes, std::uint64_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            bytes.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
    }

    inline void append (Bytes& bytes, const std::string& text)
    {
        for (const auto c : text)
            bytes.push_back (static_cast<std::uint8_t> (c));
    }

    inline void append (Bytes& bytes, const Bytes& more)
    {
        bytes.insert (bytes.end(), more.begin(), more.end());
    }

    // The processor's block around any text, well-formed or not: the magic
    // number, the length field (the text's length unless another is given), the
    // text and a zero.
    inline Bytes blockAround (const std::string& text, std::optional<std::uint32_t> lengthField = std::nullopt)
    {
        Bytes bytes;
        appendLittleEndian (bytes, hostVisible::stateBlockMagic, 4);
        appendLittleEndian (bytes, lengthField.value_or (static_cast<std::uint32_t> (text.size())), 4);
        append (bytes, text);
        bytes.push_back (0);
        return bytes;
    }

    // The processor's block around `innerXml`, the element tree on one line
    // after the declaration, as the plug-in writes it.
    inline Bytes processorBlock (const std::string& innerXml)
    {
        return blockAround (declaration + innerXml);
    }

    inline Bytes mixBlock (const std::string& value)
    {
        return processorBlock (R"(<LumoDraveState><PARAM id="mix" value=")" + value + R"("/></LumoDraveState>)");
    }

    // A value tree as the framework streams it: type, property count, each name
    // and value (a boolean is a one-byte value: 2 true, 3 false), child count.
    // Counts are compressed: a byte count, then the bytes, least significant first.
    inline Bytes privateData (bool bypass)
    {
        Bytes bytes;
        append (bytes, std::string ("JUCEPrivateData", 16));  // with its zero
        append (bytes, Bytes { 0x01, 0x01 });                 // one property
        append (bytes, std::string ("Bypass", 7));
        append (bytes, Bytes { 0x01, 0x01 });                 // a one-byte value
        bytes.push_back (bypass ? 0x02 : 0x03);
        bytes.push_back (0x00);                                // no children
        return bytes;
    }

    inline Bytes middleLayer (const Bytes& block, const Bytes& privateBytes)
    {
        Bytes bytes = block;
        appendLittleEndian (bytes, 0, 8);
        append (bytes, privateBytes);
        appendLittleEndian (bytes, privateBytes.size(), 8);
        append (bytes, std::string (hostVisible::privateDataMarker));
        return bytes;
    }

    inline Bytes bank (const Bytes& chunk, bool bypass, std::uint32_t id = pluginId)
    {
        Bytes bytes;
        append (bytes, "VstW");
        appendBigEndian (bytes, 8);   // the size of what follows in the header
        appendBigEndian (bytes, 1);   // header version
        appendBigEndian (bytes, bypass ? 1 : 0);

        append (bytes, "CcnK");
        appendBigEndian (bytes, static_cast<std::uint32_t> (hostVisible::bank::sizeCountedBeforeChunk + 4 + chunk.size()));
        append (bytes, "FBCh");
        appendBigEndian (bytes, 2);   // bank format version
        appendBigEndian (bytes, id);
        appendBigEndian (bytes, pluginVersion);
        appendBigEndian (bytes, 1);   // one program
        appendBigEndian (bytes, 0);   // the current program
        bytes.insert (bytes.end(), hostVisible::bank::reservedSize, 0);
        appendBigEndian (bytes, static_cast<std::uint32_t> (chunk.size()));
        append (bytes, chunk);
        return bytes;
    }

    // The whole stream the component saves with "mix" at `mixValue` (as the
    // framework writes the number) and the bypass as given.
    inline Bytes savedStream (const std::string& mixValue, bool bypass)
    {
        return bank (middleLayer (mixBlock (mixValue), privateData (bypass)), bypass);
    }
}
