/*
 * Numbers each distinct URI from 1 upwards and turns the numbers back into text. Both directions
 * take the same lock and work on one table, kept as a hash map for URI to number and a deque for
 * number to URI. Plug-ins reach them through C callbacks, whose handle is the map object stored by
 * the constructor.
 */
#include "UridMap.h"

namespace lv2host
{
    UridMap::UridMap()
        : mapData { this, &UridMap::mapFromPlugin },
          unmapData { this, &UridMap::unmapFromPlugin },
          mapFeatureData { LV2_URID__map, &mapData },
          unmapFeatureData { LV2_URID__unmap, &unmapData }
    {
    }

    LV2_URID UridMap::map (const char* uri)
    {
        if (uri == nullptr)
            return 0;

        const std::lock_guard<std::mutex> guard (lock);

        if (const auto found = urids.find (uri); found != urids.end())
            return found->second;

        uris.emplace_back (uri);
        // The size after the append is the number: the first URI gets 1 and sits at index 0, where
        // unmap reads uris[1 - 1].
        const auto urid = static_cast<LV2_URID> (uris.size());
        urids.emplace (uris.back(), urid);
        return urid;
    }

    const char* UridMap::unmap (LV2_URID urid) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return urid != 0 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    // The plug-in calls these through a C interface, which an exception must not cross.
    LV2_URID UridMap::mapFromPlugin (LV2_URID_Map_Handle handle, const char* uri) noexcept
    {
        try
        {
            return static_cast<UridMap*> (handle)->map (uri);
        }
        catch (...)
        {
            return 0;
        }
    }

    const char* UridMap::unmapFromPlugin (LV2_URID_Unmap_Handle handle, LV2_URID urid) noexcept
    {
        try
        {
            return static_cast<const UridMap*> (handle)->unmap (urid);
        }
        catch (...)
        {
            return nullptr;
        }
    }
}
