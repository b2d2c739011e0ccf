/*
 * Implements a VST3 stream over a byte vector, with one cursor shared by reading, writing and
 * seeking. Writing past the end grows the vector, while reading there delivers fewer bytes. The
 * size query mode decides whether the size interface is offered and whether seeking from the end
 * works.
 */
#include "ByteStream.h"

#include <algorithm>
#include <cstring>

namespace vst3host
{
    using namespace Steinberg;

    ByteStream::ByteStream (std::vector<std::uint8_t> initialBytes, SizeQuery query)
        : data (std::move (initialBytes)), sizeQuery (query)
    {
    }

    tresult PLUGIN_API ByteStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
    {
        if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
            return kInvalidArgument;

        // A cursor beyond the end counts as nothing available. A short read still succeeds, so
        // callers must look at the count: with 10 bytes and the cursor at 8, asking for 4 gives 2.
        const auto available = std::max<int64> (0, static_cast<int64> (data.size()) - cursor);
        const auto count = static_cast<int32> (std::min<int64> (numBytes, available));

        if (count > 0)
            std::memcpy (buffer, data.data() + cursor, static_cast<size_t> (count));

        cursor += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        return kResultTrue;
    }

    tresult PLUGIN_API ByteStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
    {
        if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
            return kInvalidArgument;

        // Overwrites in place and grows only as needed. With 10 bytes and the cursor at 12,
        // writing 4 makes the size 16, and the skipped bytes 10 and 11 become zero.
        const auto end = static_cast<size_t> (cursor) + static_cast<size_t> (numBytes);
        if (end > data.size())
            data.resize (end);

        if (numBytes > 0)
            std::memcpy (data.data() + cursor, buffer, static_cast<size_t> (numBytes));

        cursor += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultTrue;
    }

    tresult PLUGIN_API ByteStream::seek (int64 pos, int32 mode, int64* result)
    {
        int64 base = 0;

        switch (mode)
        {
            case kIBSeekSet: base = 0; break;
            case kIBSeekCur: base = cursor; break;
            case kIBSeekEnd:
                // Only this mode refuses; a stream with a hidden size can still be measured by
                // seeking to its end.
                if (sizeQuery == SizeQuery::none)
                    return kNotImplemented;
                base = static_cast<int64> (data.size());
                break;
            default: return kInvalidArgument;
        }

        // A target before the start is refused and leaves the cursor where it was. One past the
        // end is allowed.
        if (base + pos < 0)
            return kInvalidArgument;

        cursor = base + pos;

        if (result != nullptr)
            *result = cursor;

        return kResultTrue;
    }

    tresult PLUGIN_API ByteStream::tell (int64* pos)
    {
        if (pos == nullptr)
            return kInvalidArgument;

        *pos = cursor;
        return kResultTrue;
    }

    tresult PLUGIN_API ByteStream::getStreamSize (int64& size)
    {
        size = static_cast<int64> (data.size());
        return kResultTrue;
    }

    tresult PLUGIN_API ByteStream::setStreamSize (int64 size)
    {
        if (size < 0)
            return kInvalidArgument;

        // The cursor does not move, so shrinking can leave it past the end, where reads give zero
        // bytes.
        data.resize (static_cast<size_t> (size));
        return kResultTrue;
    }

    tresult PLUGIN_API ByteStream::queryInterface (const TUID requested, void** obj)
    {
        // Both base interfaces derive from FUnknown, so one of them has to be named for the cast;
        // IBStream serves for it each time, which keeps the object's identity stable.
        QUERY_INTERFACE (requested, obj, FUnknown::iid, IBStream)
        QUERY_INTERFACE (requested, obj, IBStream::iid, IBStream)

        if (sizeQuery == SizeQuery::offered)
            QUERY_INTERFACE (requested, obj, ISizeableStream::iid, ISizeableStream)

        *obj = nullptr;
        return kNoInterface;
    }
}
