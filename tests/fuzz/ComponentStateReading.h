#pragma once

#include "../helpers/StateBuilder.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// The component state a VST3 host stores, read by its layers' own rules and
// without the framework:
//  - the VST 2 compatible bank: an optional "VstW" header (size, version, bypass
//    flag), then "CcnK", the bank size, "FBCh", the bank version, the plug-in ID,
//    its version, the number of programs, the current program, 124 reserved bytes
//    and the chunk with its size; big-endian. A stream that is not a bank is
//    taken whole as the chunk;
//  - the chunk (the middle layer): the processor's block, 8 zero bytes, the
//    client's private data, its length d as 64-bit little-endian, and the 15
//    characters "JUCEPrivateData";
//  - the processor's block.
namespace componentState
{
    using Bytes = std::vector<std::uint8_t>;

    constexpr auto marker = hostVisible::privateDataMarker.data();
    constexpr size_t markerSize = hostVisible::privateDataMarker.size();

    // The client's private data exactly as it writes it for each bypass state.
    inline Bytes privateData (bool bypass) { return stateBuilder::privateData (bypass); }

    class Reader
    {
    public:
        Reader (const Bytes& b, size_t start = 0) : bytes (b), position (start) {}

        bool has (size_t n) const { return position <= bytes.size() && bytes.size() - position >= n; }
        size_t remaining() const { return position <= bytes.size() ? bytes.size() - position : 0; }
        size_t at() const { return position; }
        void skip (size_t n) { position += n; }

        std::optional<std::uint32_t> bigEndian32()
        {
            if (! has (4))
                return std::nullopt;
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v = (v << 8) | bytes[position++];
            return v;
        }

    private:
        const Bytes& bytes;
        size_t position;
    };

    constexpr std::uint32_t fourCC (const char (&c)[5])
    {
        return ((std::uint32_t) (std::uint8_t) c[0] << 24) | ((std::uint32_t) (std::uint8_t) c[1] << 16)
             | ((std::uint32_t) (std::uint8_t) c[2] << 8) | (std::uint32_t) (std::uint8_t) c[3];
    }

    inline std::uint64_t littleEndian64 (const std::uint8_t* p)
    {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    }

    //==============================================================================
    // What the client does with a stream a host gives it. `guarded` says whether
    // the client carries our guards against lying sizes (patches/juce/): with
    // them it refuses damaged banks and tails outright; without, those streams
    // reach framework code that trusts them.
    struct Reading
    {
        // Set when the stream reaches code of the framework (JUCE 8.0.6's client
        // or the SDK's bank reader it uses) that trusts a length or count in it:
        // such a stream crashes or exhausts memory before anything of ours runs.
        std::string frameworkFault;

        bool ignored = false;                // refused whole: neither the processor nor the bypass changes
        Bytes processorBlock;                // what reaches setStateInformation (empty: nothing)
        std::optional<bool> bypass;          // what the private data sets, if it sets anything
        bool bypassUnknown = false;          // private data of someone else's: its "Bypass" property decides
    };

    // The bank's chunk, or the whole stream when it is not a bank; nothing when
    // the stream goes no further (ignored, or a framework fault).
    inline std::optional<Bytes> chunkOf (const Bytes& stream, bool guarded, Reading& reading)
    {
        Reader in (stream);
        auto id = in.bigEndian32();

        // A stream the bank reader refuses is read again as a plain state, unless
        // it starts like a bank: the guarded client takes that as damaged.
        const bool startsAsBank = id && (*id == fourCC ("VstW") || *id == fourCC ("CcnK"));
        const auto notABank = [&]() -> std::optional<Bytes>
        {
            if (guarded && startsAsBank)
            {
                reading.ignored = true;
                return std::nullopt;
            }
            return stream;
        };
        const auto fault = [&] (const char* what) -> std::optional<Bytes>
        {
            if (guarded)
                reading.ignored = true;
            else
                reading.frameworkFault = what;
            return std::nullopt;
        };

        if (id && *id == fourCC ("VstW"))
        {
            if (! in.bigEndian32() || ! in.bigEndian32() || ! in.bigEndian32())
                return notABank();
            id = in.bigEndian32();
        }

        if (! id || *id != fourCC ("CcnK") || ! in.bigEndian32())
            return notABank();

        const auto kind = in.bigEndian32();
        if (! kind || (*kind != fourCC ("FxBk") && *kind != fourCC ("FBCh")))
            return notABank();

        const auto bankVersion = in.bigEndian32();
        if (! bankVersion || ! in.bigEndian32() || ! in.bigEndian32())
            return notABank();

        const auto programs = in.bigEndian32();
        if (! programs)
            return notABank();
        if (*kind == fourCC ("FxBk") && (std::int32_t) *programs < 1)
            return notABank();

        if ((std::int32_t) *bankVersion >= 1)
        {
            if (! in.bigEndian32())
                return notABank();
            in.skip (hostVisible::bank::reservedSize);
        }

        // A bank of programs carries no chunk: read or refused, it changes nothing.
        if (*kind == fourCC ("FxBk"))
            return fault ("a bank of programs: the SDK's reader sizes its program list by the count in the stream");

        const auto chunkSize = in.bigEndian32();
        if (! chunkSize || *chunkSize == 0)
            return notABank();

        if (*chunkSize > in.remaining())
            return fault ("a chunk size beyond the stream: the SDK's reader allocates it before reading");

        return Bytes (stream.begin() + (std::ptrdiff_t) in.at(), stream.begin() + (std::ptrdiff_t) (in.at() + *chunkSize));
    }

    inline Reading readAsTheClientDoes (const Bytes& stream, bool guarded)
    {
        Reading reading;
        auto chunk = chunkOf (stream, guarded, reading);
        if (! chunk)
            return reading;

        auto& layer = *chunk;
        auto size = layer.size();
        if (size >= markerSize + 8 && std::memcmp (layer.data() + size - markerSize, marker, markerSize) == 0)
        {
            const auto d = littleEndian64 (layer.data() + size - markerSize - 8);
            if (guarded)
            {
                // The private data, its length and the 64-bit gap in front must fit,
                // and the client never writes more than a few dozen bytes of it.
                constexpr size_t tail = markerSize + 16;
                if (size < tail || d > size - tail || d > 4 * 1024)
                {
                    reading.ignored = true;
                    return reading;
                }
            }
            else if (d > size - markerSize - 8)
            {
                reading.frameworkFault = "a private-data length beyond the data: the client reads before its buffer";
                return reading;
            }

            size -= (size_t) d + markerSize + 8;

            if (d > 0)
            {
                const Bytes tree (layer.begin() + (std::ptrdiff_t) size, layer.begin() + (std::ptrdiff_t) (size + d));
                if (tree == privateData (true))
                    reading.bypass = true;
                else if (tree == privateData (false))
                    reading.bypass = false;
                else if (guarded)
                    reading.bypassUnknown = true;
                else
                {
                    reading.frameworkFault = "private data other than the client writes: its tree reader trusts every count in it";
                    return reading;
                }
            }

            if (size < 8)
                return reading;  // the client's size wraps round and the processor gets nothing it can read
            size -= 8;
        }

        layer.resize (size);
        reading.processorBlock = std::move (layer);
        return reading;
    }

    //==============================================================================
    // A stream the component saved, taken apart; `problem` says what is wrong.
    struct Saved
    {
        std::string problem;
        bool bypassFlag = false;    // in the "VstW" header
        bool bypassPrivate = false; // in the private data
        Bytes processorBlock;
    };

    inline Saved readSaved (const Bytes& stream)
    {
        Saved saved;
        const auto fail = [&saved] (std::string problem) { saved.problem = std::move (problem); return saved; };

        Reader in (stream);
        if (in.bigEndian32() != fourCC ("VstW") || in.bigEndian32() != 8u || in.bigEndian32() != 1u)
            return fail ("no VstW header");
        const auto flag = in.bigEndian32();
        if (! flag || *flag > 1)
            return fail ("bypass flag not 0 or 1");
        saved.bypassFlag = *flag == 1;

        if (in.bigEndian32() != fourCC ("CcnK"))
            return fail ("no CcnK");
        const auto bankSize = in.bigEndian32();
        if (in.bigEndian32() != fourCC ("FBCh") || in.bigEndian32() != 2u || in.bigEndian32() != hostVisible::bank::pluginId
            || in.bigEndian32() != hostVisible::bank::pluginVersion || in.bigEndian32() != 1u || in.bigEndian32() != 0u)
            return fail ("not an FBCh bank of 'LDrv' 1.0.0 with one program");
        in.skip (hostVisible::bank::reservedSize);
        const auto chunkSize = in.bigEndian32();
        if (! chunkSize || *chunkSize != in.remaining())
            return fail ("chunk size is not what follows");
        if (! bankSize || *bankSize != hostVisible::bank::sizeCountedBeforeChunk + 4 + *chunkSize)
            return fail ("bank size does not match the chunk");

        const Bytes chunk (stream.begin() + (std::ptrdiff_t) in.at(), stream.end());
        const auto size = chunk.size();
        if (size < markerSize + 8 + 8 || std::memcmp (chunk.data() + size - markerSize, marker, markerSize) != 0)
            return fail ("chunk does not end with JUCEPrivateData");

        const auto d = littleEndian64 (chunk.data() + size - markerSize - 8);
        if (d > size - markerSize - 16)
            return fail ("private-data length beyond the chunk");

        const auto privateStart = size - markerSize - 8 - (size_t) d;
        const Bytes tree (chunk.begin() + (std::ptrdiff_t) privateStart, chunk.begin() + (std::ptrdiff_t) (privateStart + d));
        if (tree == privateData (true))       saved.bypassPrivate = true;
        else if (tree != privateData (false)) return fail ("private data is not the client's bypass tree");

        if (littleEndian64 (chunk.data() + privateStart - 8) != 0)
            return fail ("no 8 zero bytes before the private data");

        saved.processorBlock.assign (chunk.begin(), chunk.begin() + (std::ptrdiff_t) (privateStart - 8));
        return saved;
    }
}
