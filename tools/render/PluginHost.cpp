/*
 * Finds the expected plug-in in a VST3 bundle once, then creates instances of it on request. The
 * constructor scans the bundle and keeps the matching description, which createInstance() passes
 * to the format manager together with the sample rate and block size. Each new instance gets its
 * bus layout and processing mode here, before the caller prepares it. Failures end in
 * pluginError(), which throws a RenderError with the plug-in code.
 */
#include "PluginHost.h"
#include "PluginIdentity.h"
#include "RenderError.h"

namespace render
{
    namespace
    {
        [[noreturn]] void pluginError (const juce::String& message)
        {
            throw RenderError (ExitCode::plugin, message.toStdString());
        }

        void addDefaultFormats (juce::AudioPluginFormatManager& formats)
        {
            // JUCE 8.0.9 turned the manager's member into a free function.
           #if JUCE_MAJOR_VERSION > 8 || (JUCE_MAJOR_VERSION == 8 && (JUCE_MINOR_VERSION > 0 || JUCE_BUILDNUMBER >= 9))
            juce::addDefaultFormatsToManager (formats);
           #else
            formats.addDefaultFormats();
           #endif
        }

        // The format belongs to the manager, so the pointer is good only as long as the manager
        // lives. The result is null when JUCE was built without VST3 hosting.
        juce::AudioPluginFormat* findVst3Format (juce::AudioPluginFormatManager& formats)
        {
            for (int i = 0; i < formats.getNumFormats(); ++i)
                if (formats.getFormat (i)->getName() == "VST3")
                    return formats.getFormat (i);

            return nullptr;
        }
    }

    PluginHost::PluginHost (const juce::File& bundleToLoad)
        : bundle (bundleToLoad)
    {
        const auto path = bundle.getFullPathName();

        if (! bundle.exists())
            pluginError ("plug-in bundle not found: " + path);

        addDefaultFormats (formats);
        auto* vst3 = findVst3Format (formats);

        if (vst3 == nullptr)
            pluginError ("this build of the renderer cannot host VST3 plug-ins");

        juce::OwnedArray<juce::PluginDescription> found;
        vst3->findAllTypesForFile (found, path);

        if (found.isEmpty())
            pluginError ("the bundle does not load as a VST3 plug-in: " + path);

        // A bundle can hold several plug-ins, so they are matched by name. Without a match the
        // description keeps its empty default name and the next check throws.
        for (const auto* type : found)
            if (type->name == identity::pluginName)
                description = *type;

        if (description.name != identity::pluginName)
            pluginError ("the bundle holds '" + found.getFirst()->name + "', not " + identity::pluginName + ": " + path);
    }

    std::unique_ptr<juce::AudioPluginInstance> PluginHost::createInstance (double sampleRate, int blockSize,
                                                                           int channels, ProcessingMode mode) const
    {
        juce::String error;
        auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);

        if (instance == nullptr)
            pluginError ("the plug-in could not be created from " + bundle.getFullPathName()
                         + (error.isNotEmpty() ? ": " + error : juce::String()));

        // One channel means mono; any other count is taken as stereo.
        const auto main = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (main);
        layout.inputBuses.add (main);

        // Every further input (the side-chain) stays off: nothing is routed to it.
        for (int bus = 1; bus < instance->getBusCount (true); ++bus)
            layout.inputBuses.add (juce::AudioChannelSet::disabled());
        // The layout has to list as many buses as the instance has, so further outputs are listed
        // too, as disabled.
        for (int bus = 1; bus < instance->getBusCount (false); ++bus)
            layout.outputBuses.add (juce::AudioChannelSet::disabled());

        if (! instance->setBusesLayout (layout))
            pluginError ("the plug-in refuses " + juce::String (channels == 1 ? "mono" : "stereo") + " main buses");

        instance->setNonRealtime (mode == ProcessingMode::offline);
        return instance;
    }

    juce::AudioProcessorParameter& findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        // The first match wins. The parameter belongs to the instance, so the reference must not
        // outlive it. Names are fetched with a limit of 64 characters, so a longer one would not
        // match.
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (64) == name)
                return *parameter;

        pluginError ("the plug-in has no parameter '" + name + "'");
    }
}
