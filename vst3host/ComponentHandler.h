#pragma once

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <functional>

namespace vst3host
{
    // The host's side of a controller's edits (IComponentHandler): the plug-in
    // calls it when one of its own controls moves, the knob of its editor say.
    // It takes every edit; a test may act on each as it arrives, on the thread
    // the plug-in calls it on.
    //
    // The host owns this object; controllers only borrow it, so the count is
    // kept for honesty but never deletes.
    class ComponentHandler final : public Steinberg::Vst::IComponentHandler
    {
    public:
        // Called for each beginEdit, performEdit and endEdit.
        std::function<void (Steinberg::Vst::ParamID)> onEdit;

        Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override { return edited (id); }
        Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue) override { return edited (id); }
        Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override { return edited (id); }
        Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
        Steinberg::uint32 PLUGIN_API release() override { return --refs; }

    private:
        Steinberg::tresult edited (Steinberg::Vst::ParamID id)
        {
            if (onEdit)
                onEdit (id);
            return Steinberg::kResultOk;
        }

        std::atomic<Steinberg::uint32> refs { 1 };
    };
}
