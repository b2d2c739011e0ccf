#pragma once

#include <pluginterfaces/base/funknown.h>

#include <atomic>

namespace vst3host
{
    // The reference count of a host-side object that the plug-in may hold on to.
    // Objects start with one reference, which belongs to whoever made them
    // (wrap them in Steinberg::IPtr with owned()).
    class RefCount final
    {
    public:
        Steinberg::uint32 add() noexcept { return ++count; }

        // True when the last reference went and the owner must delete itself.
        bool drop (Steinberg::uint32& remaining) noexcept
        {
            remaining = --count;
            return remaining == 0;
        }

    private:
        std::atomic<Steinberg::uint32> count { 1 };
    };
}

// addRef and release for a class with a RefCount member named `refs`.
#define VST3HOST_REFCOUNTED_METHODS                                                    \
    Steinberg::uint32 PLUGIN_API addRef() override { return refs.add(); }              \
    Steinberg::uint32 PLUGIN_API release() override                                    \
    {                                                                                  \
        Steinberg::uint32 remaining = 0;                                               \
        if (refs.drop (remaining))                                                     \
            delete this;                                                               \
        return remaining;                                                              \
    }
