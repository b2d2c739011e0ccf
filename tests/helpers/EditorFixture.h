#pragma once

#include "OpenEditor.h"
#include "PluginEditor.h"
#include "ProcessorAccess.h"

#include <gtest/gtest.h>

// A processor with its editor open as a host holds it, for the tests of what
// the window shows.
struct EditorFixture : ::testing::Test
{
    LumoDraveAudioProcessor processor;
    OpenEditor opened = openEditor (processor);
    LumoDraveAudioProcessorEditor& editor = dynamic_cast<LumoDraveAudioProcessorEditor&> (*opened);

    void setMix (float percent) { ::setMix (processor, percent); }
};
