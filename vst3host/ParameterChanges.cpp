/*
 * Holds one block's parameter changes as a list of queues, one per parameter, each with its points
 * in the order they were added. Host code fills it through queueFor, and a plug-in through
 * addParameterData and addPoint. Both routes look for an existing queue first, so a parameter id
 * has at most one queue.
 */
#include "ParameterChanges.h"

namespace vst3host
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    tresult PLUGIN_API ParameterQueue::getPoint (int32 index, int32& sampleOffset, ParamValue& value)
    {
        if (index < 0 || index >= getPointCount())
            return kInvalidArgument;

        sampleOffset = points[static_cast<size_t> (index)].sampleOffset;
        value = points[static_cast<size_t> (index)].value;
        return kResultTrue;
    }

    tresult PLUGIN_API ParameterQueue::addPoint (int32 sampleOffset, ParamValue value, int32& index)
    {
        // The count before the push is the new point's position: 0 for the first. Nothing is
        // sorted by offset, so callers add points in time order.
        index = getPointCount();
        points.push_back ({ sampleOffset, value });
        return kResultTrue;
    }

    tresult PLUGIN_API ParameterQueue::queryInterface (const TUID requested, void** obj)
    {
        QUERY_INTERFACE (requested, obj, FUnknown::iid, IParamValueQueue)
        QUERY_INTERFACE (requested, obj, IParamValueQueue::iid, IParamValueQueue)
        *obj = nullptr;
        return kNoInterface;
    }

    ParameterQueue& ParameterChanges::queueFor (ParamID id)
    {
        for (auto& queue : queues)
            if (queue->getParameterId() == id)
                return *queue;

        // owned() takes over the reference the new object starts with. The list holds pointers, so
        // a queue handed out earlier stays where it is when the list grows.
        queues.push_back (owned (new ParameterQueue (id)));
        return *queues.back();
    }

    bool ParameterChanges::lastValue (ParamID id, ParamValue& value) const
    {
        for (auto& queue : queues)
        {
            // A queue without points carries no value; `value` is then left untouched.
            if (queue->getParameterId() == id && ! queue->getPoints().empty())
            {
                value = queue->getPoints().back().value;
                return true;
            }
        }

        return false;
    }

    IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
    {
        if (index < 0 || index >= getParameterCount())
            return nullptr;

        // The pointer is lent without an added reference; the list keeps the queue alive.
        return queues[static_cast<size_t> (index)].get();
    }

    IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const ParamID& id, int32& index)
    {
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->getParameterId() == id)
            {
                index = static_cast<int32> (i);
                return queues[i].get();
            }
        }

        // With two queues present the new one gets index 2, which is where queueFor then appends
        // it.
        index = getParameterCount();
        return &queueFor (id);
    }

    tresult PLUGIN_API ParameterChanges::queryInterface (const TUID requested, void** obj)
    {
        QUERY_INTERFACE (requested, obj, FUnknown::iid, IParameterChanges)
        QUERY_INTERFACE (requested, obj, IParameterChanges::iid, IParameterChanges)
        *obj = nullptr;
        return kNoInterface;
    }
}
