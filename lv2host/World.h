#pragma once

#include "UridMap.h"

#include <lilv/lilv.h>

#include <memory>
#include <string>

namespace lv2host
{
    // What a host knows of LV2 before it runs anything: the vocabularies of
    // LV2 and its extensions installed on the system and one plug-in bundle, loaded by its path rather
    // than found on LV2_PATH, so that the plug-in a test names is the one in
    // that folder and not a copy installed elsewhere. The URID map lives here,
    // shared by every instance made from this world and by the states they
    // save. The world must outlive those instances.
    class World final
    {
    public:
        // `bundlePath` is a bundle folder (Name.lv2, holding manifest.ttl).
        // Gives nothing, and the reason in `whyNot`, when it is not a folder.
        static std::unique_ptr<World> load (const std::string& bundlePath, std::string* whyNot = nullptr);

        ~World();

        // The plug-in with this URI from the bundle, its description complete
        // enough to run. Nothing, with the reason in `whyNot`, when the bundle
        // has no such plug-in.
        const LilvPlugin* plugin (const std::string& uri, std::string* whyNot = nullptr) const;

        LilvWorld* lilv() const noexcept { return world; }
        UridMap& urids() noexcept { return uridMap; }

        // The bundle as lilv names it: a file URI ending in '/'.
        const std::string& bundleUri() const noexcept { return bundle; }

    private:
        World() = default;

        LilvWorld* world = nullptr;
        LilvNode* bundleNode = nullptr;
        std::string bundle;
        UridMap uridMap;

        World (const World&) = delete;
        World& operator= (const World&) = delete;
    };
}
