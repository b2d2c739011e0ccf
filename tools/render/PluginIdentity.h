#pragma once

#include <cstdint>

// What the renderer knows about the plug-in it drives, as any host sees it from
// the outside: the names it publishes and the tags inside its saved state.
namespace render::identity
{
    constexpr const char* pluginName = "LumoDrave";
    constexpr const char* mixParameterName = "Mix";
    constexpr const char* stateRootTag = "LumoDraveState";

    // The four-character plug-in code, first character in the most significant byte;
    // the VST3 client writes it into the VST 2 compatible bank around the state.
    constexpr std::int32_t pluginCode = ('L' << 24) | ('D' << 16) | ('r' << 8) | 'v';

    constexpr float mixMinimum = 0.0f;    // percent
    constexpr float mixMaximum = 100.0f;  // percent
}
