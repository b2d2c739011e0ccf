// The interface IDs a host needs beyond those the SDK's own sources define
// (coreiids.cpp, vstinitiids.cpp): the editor view and the Linux run loop.
#include <pluginterfaces/gui/iplugview.h>

namespace Steinberg
{
    DEF_CLASS_IID (IPlugView)
    DEF_CLASS_IID (IPlugFrame)
    DEF_CLASS_IID (Linux::IEventHandler)
    DEF_CLASS_IID (Linux::ITimerHandler)
    DEF_CLASS_IID (Linux::IRunLoop)
}
