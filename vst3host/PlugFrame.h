#pragma once

#include "HostContext.h"

#include <pluginterfaces/gui/iplugview.h>

#include <atomic>

namespace vst3host
{
    // The frame a host puts a plug-in's view in (IPlugView::setFrame). It grants
    // every size the view asks for, and on Linux it is where a view finds the
    // host's run loop: it lends the one of the given context, whatever the
    // context offers everything else.
    //
    // The host owns this object; views only borrow it, so the count is kept for
    // honesty but never deletes.
    class PlugFrame final : public Steinberg::IPlugFrame
    {
    public:
        explicit PlugFrame (HostContext& hostContext) : host (hostContext) {}

        Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView*, Steinberg::ViewRect*) override;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
        Steinberg::uint32 PLUGIN_API release() override { return --refs; }

    private:
        HostContext& host;
        std::atomic<Steinberg::uint32> refs { 1 };
    };
}
