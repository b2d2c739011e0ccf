/*
 * Answers interface queries for the edit handler: FUnknown and IComponentHandler lead to this
 * object, anything else to null.
 */
#include "ComponentHandler.h"

namespace vst3host
{
    using namespace Steinberg;

    tresult PLUGIN_API ComponentHandler::queryInterface (const TUID requested, void** obj)
    {
        QUERY_INTERFACE (requested, obj, FUnknown::iid, Vst::IComponentHandler)
        QUERY_INTERFACE (requested, obj, Vst::IComponentHandler::iid, Vst::IComponentHandler)
        *obj = nullptr;
        return kNoInterface;
    }
}
