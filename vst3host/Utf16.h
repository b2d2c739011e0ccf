#pragma once

#include <pluginterfaces/base/ftypes.h>

#include <cstddef>
#include <string>

namespace vst3host
{
    // A zero-terminated UTF-16 string of at most `capacity` units (a String128
    // field, say) as UTF-8. A field without a terminator ends at its capacity.
    std::string toUtf8 (const Steinberg::char16* text, std::size_t capacity = 128);
}
