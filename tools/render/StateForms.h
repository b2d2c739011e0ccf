#pragma once

#include <juce_core/juce_core.h>

namespace render::state
{
    // The forms in which the plug-in's saved state reaches people, outermost first:
    //  - host state: what a JUCE host keeps (AudioPluginInstance::getStateInformation),
    //    an XML "VST3PluginState" in the framework's binary envelope, holding the
    //    component's and the controller's VST3 state in base 64;
    //  - component state: what the plug-in's VST3 component writes to any host, the
    //    VST 2 compatible bank ('CcnK', 'FBCh', plug-in code 'LDrv') whose chunk is
    //    the processor's block followed by the client's private data;
    //  - processor block: the processor's own getStateInformation output, the XML of
    //    its parameter tree ("LumoDraveState") in the framework's binary envelope;
    //  - preset file: a .vstpreset, which names the component's class itself.
    enum class Form { hostState, componentState, processorBlock, presetFile };

    // Works out the form of `data` and checks that it holds this plug-in's settings.
    // Throws RenderError (state) with the reason when it does not.
    Form recognise (const juce::MemoryBlock& data);

    // The component state inside a host state; empty when there is none.
    juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState);

    // A host state around a component state (or a processor block, which the
    // plug-in's component accepts in its place), for AudioPluginInstance::setStateInformation.
    juce::MemoryBlock wrapAsHostState (const juce::MemoryBlock& componentState);
}
