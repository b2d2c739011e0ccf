#pragma once

#include "ProcessorAccess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// A load the processor must ignore, into a fresh processor at `mixBefore`: the
// value, the whole tree and the block the next save writes stay as they were.
inline void expectLoadIgnored (const void* data, int sizeInBytes, float mixBefore)
{
    LumoDraveAudioProcessor processor;
    setMix (processor, mixBefore);
    const auto treeBefore = treeXml (processor);
    const auto savedBefore = savedBlock (processor);

    processor.setStateInformation (data, sizeInBytes);

    EXPECT_EQ (mixOf (processor), mixBefore);
    EXPECT_EQ (treeXml (processor), treeBefore);
    EXPECT_TRUE (savedBlock (processor) == savedBefore) << "the next save differs";
}

inline void expectLoadIgnored (const std::vector<std::uint8_t>& bytes, float mixBefore)
{
    expectLoadIgnored (bytes.data(), static_cast<int> (bytes.size()), mixBefore);
}
