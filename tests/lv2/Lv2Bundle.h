#pragma once

#include "Instance.h"
#include "World.h"

#include <memory>
#include <string>

// The built LV2 bundle, loaded once per program through our own LV2 host layer
// (lv2host/), and the names a host knows the plug-in by.
namespace lv2Bundle
{
    // The plug-in's URI, written once in the build description.
    inline const std::string uri = LUMODRAVE_LV2_URI;
    inline const std::string mixUri = uri + ":mix";
    inline const std::string stateKey = uri + ":StateString";

    inline lv2host::World& world()
    {
        static std::string whyNot;
        static const auto loaded = lv2host::World::load (LUMODRAVE_LV2_BUNDLE, &whyNot);
        if (loaded == nullptr)
            throw std::runtime_error ("the LV2 bundle does not load: " + whyNot);
        return *loaded;
    }

    inline std::unique_ptr<lv2host::Instance> newInstance (double sampleRate, int maxBlockSize,
                                                           lv2host::SideChain sideChain = lv2host::SideChain::connected)
    {
        std::string whyNot;
        auto instance = lv2host::Instance::create (world(), uri, sampleRate, maxBlockSize, sideChain, &whyNot);
        if (instance == nullptr)
            throw std::runtime_error ("no instance of the LV2 plug-in: " + whyNot);
        return instance;
    }
}
