#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace render
{
    class PendingOutput;

    // Loads a saved state from a file into the plug-in, in any form that
    // state::recognise accepts. Throws RenderError (state) when the file cannot
    // be read or holds no state of this plug-in; the plug-in is then untouched.
    void loadState (juce::AudioPluginInstance& instance, const juce::File& file);

    // Writes the plug-in's state as a JUCE host keeps it (the form loadState reads back).
    void saveState (juce::AudioPluginInstance& instance, PendingOutput& output);
}
