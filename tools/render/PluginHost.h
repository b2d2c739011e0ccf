#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace render
{
    // Loads the plug-in from its VST3 bundle through the framework's own plug-in
    // hosting, exactly as a host does, and makes instances of it.
    class PluginHost final
    {
    public:
        // Throws RenderError (plugin) when the bundle is missing, does not load,
        // or holds another plug-in.
        explicit PluginHost (const juce::File& bundle);

        // An instance with mono or stereo main buses (side-chain off), told its
        // processing mode, and not yet prepared. Throws RenderError (plugin).
        std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize,
                                                                   int channels, ProcessingMode mode) const;

    private:
        juce::AudioPluginFormatManager formats;
        juce::PluginDescription description;
        juce::File bundle;
    };

    // The plug-in's parameter with this name; throws RenderError (plugin) if it has none.
    juce::AudioProcessorParameter& findParameter (juce::AudioPluginInstance& instance, const juce::String& name);
}
