#pragma once

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/smartpointer.h>

namespace vst3host
{
    // Asks an object for another of its interfaces; nothing when it has none.
    template <typename Interface>
    Steinberg::IPtr<Interface> queryInterface (Steinberg::FUnknown* object)
    {
        void* result = nullptr;

        if (object == nullptr
            || object->queryInterface (Interface::iid, &result) != Steinberg::kResultOk
            || result == nullptr)
            return {};

        return Steinberg::owned (static_cast<Interface*> (result));
    }
}
