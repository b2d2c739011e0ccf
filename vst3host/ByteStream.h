#pragma once

#include "RefCounted.h"

#include <pluginterfaces/base/ibstream.h>

#include <cstdint>
#include <vector>

namespace vst3host
{
    // The stream a host hands to getState and setState: bytes in memory with a
    // cursor. Like most hosts' streams it also tells its size (ISizeableStream);
    // made with SizeQuery::hidden it behaves like a stream of unknown length, and
    // with SizeQuery::none it cannot even seek from its end.
    class ByteStream final : public Steinberg::IBStream,
                             public Steinberg::ISizeableStream
    {
    public:
        enum class SizeQuery { offered, hidden, none };

        explicit ByteStream (std::vector<std::uint8_t> initialBytes = {}, SizeQuery = SizeQuery::offered);

        const std::vector<std::uint8_t>& bytes() const noexcept { return data; }
        Steinberg::int64 position() const noexcept { return cursor; }

        // IBStream
        Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
        Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
        Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

        // ISizeableStream
        Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
        Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;
        VST3HOST_REFCOUNTED_METHODS

    private:
        ~ByteStream() = default;

        RefCount refs;
        std::vector<std::uint8_t> data;
        Steinberg::int64 cursor = 0;
        SizeQuery sizeQuery;
    };
}
