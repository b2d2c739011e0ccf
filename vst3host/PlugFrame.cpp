/*
 * Answers a view's resize request by passing the size straight back to its onSize, and lends the
 * host context's run loop to a view that queries the frame for it.
 */
#include "PlugFrame.h"

namespace vst3host
{
    using namespace Steinberg;

    tresult PLUGIN_API PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;

        return view->onSize (newSize) == kResultTrue ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API PlugFrame::queryInterface (const TUID requested, void** obj)
    {
        QUERY_INTERFACE (requested, obj, FUnknown::iid, IPlugFrame)
        QUERY_INTERFACE (requested, obj, IPlugFrame::iid, IPlugFrame)

        if (FUnknownPrivate::iidEqual (requested, Linux::IRunLoop::iid))
        {
            // The run loop is a separate object from the frame, so the reference is counted on the
            // context.
            auto* runLoop = static_cast<Linux::IRunLoop*> (&host);
            runLoop->addRef();
            *obj = runLoop;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }
}
