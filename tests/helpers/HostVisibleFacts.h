#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// What a host sees of the plug-in from the outside, written down once from the
// framework's rules and the layouts of the saved forms rather than taken from
// the plug-in's code. The tests, the fuzzers and the state builder use these.
namespace hostVisible
{
    // A parameter's VST3 ID, as the framework's client makes it from the
    // parameter's string ID: the string's 32-bit hash (31 times the hash so far
    // plus the next character, wrapping), with the top bit cleared.
    constexpr std::uint32_t parameterIdOf (std::string_view stringId)
    {
        std::uint32_t hash = 0;
        for (const auto c : stringId)
            hash = 31u * hash + static_cast<unsigned char> (c);
        return hash & 0x7fffffffu;
    }

    constexpr std::uint32_t mixId = parameterIdOf ("mix");
    constexpr std::uint32_t bypassId = 0x62797073;  // 'byps': the client's own bypass parameter

    // The processor's block, the framework's binary envelope around the XML of
    // the parameter tree, starts with this number, little-endian.
    constexpr std::uint32_t stateBlockMagic = 0x21324356;

    // The VST 2 compatible bank the client writes around the processor's block,
    // every number big-endian: a bypass header ("VstW", its size 8, version 1,
    // the bypass flag), then "CcnK", the bank's size, the kind ("FBCh"), the
    // bank's version, the plug-in's ID and version, the number of programs and
    // the current one, reserved bytes, and the chunk's size and the chunk.
    namespace bank
    {
        constexpr std::uint32_t pluginId = 0x4c447276;  // 'LDrv'
        constexpr std::uint32_t pluginVersion = 0x00010000;

        constexpr std::size_t bypassHeaderSize = 16;
        constexpr std::size_t reservedSize = 124;

        // What a bank's size field counts before its chunk (or its programs):
        // the kind and the five numbers after it, and the reserved bytes.
        constexpr std::size_t sizeCountedBeforeChunk = 6 * 4 + reservedSize;

        // Where the chunk's size stands in a whole stream: after the bypass
        // header, "CcnK" and the bank's size.
        constexpr std::size_t chunkSizeOffset = bypassHeaderSize + 8 + sizeCountedBeforeChunk;
    }

    // The client's private data ends the chunk: its length, then this marker.
    constexpr std::string_view privateDataMarker = "JUCEPrivateData";
}
