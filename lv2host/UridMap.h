#pragma once

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lv2host
{
    // The one table of URIs and their numbers (URIDs) that a host shares with
    // every plug-in it runs: atoms, options and state name their keys and types
    // by these numbers. A plug-in may map from any of its threads, so every
    // look-up takes a lock. URID 0 stands for "no URI" and is never given out;
    // a URI keeps its URID for as long as the map lives.
    class UridMap final
    {
    public:
        UridMap();

        // The URID of `uri`, a new one the first time it is asked for; 0 for a
        // null pointer.
        LV2_URID map (const char* uri);
        LV2_URID map (const std::string& uri) { return map (uri.c_str()); }

        // The URI of `urid`, or nullptr for 0 and for numbers never given out.
        // The text stays where it is for as long as the map lives.
        const char* unmap (LV2_URID urid) const;

        // What the features below hand to plug-ins, and what lilv's state
        // functions take.
        LV2_URID_Map* mapInterface() noexcept { return &mapData; }
        LV2_URID_Unmap* unmapInterface() noexcept { return &unmapData; }

        // urid:map and urid:unmap.
        const LV2_Feature* mapFeature() const noexcept { return &mapFeatureData; }
        const LV2_Feature* unmapFeature() const noexcept { return &unmapFeatureData; }

    private:
        static LV2_URID mapFromPlugin (LV2_URID_Map_Handle, const char* uri) noexcept;
        static const char* unmapFromPlugin (LV2_URID_Unmap_Handle, LV2_URID) noexcept;

        mutable std::mutex lock;
        std::unordered_map<std::string, LV2_URID> urids;
        std::deque<std::string> uris;  // uris[urid - 1]; a deque keeps the text of earlier URIs in place as it grows

        LV2_URID_Map mapData;
        LV2_URID_Unmap unmapData;
        LV2_Feature mapFeatureData;
        LV2_Feature unmapFeatureData;

        UridMap (const UridMap&) = delete;
        UridMap& operator= (const UridMap&) = delete;
    };
}
