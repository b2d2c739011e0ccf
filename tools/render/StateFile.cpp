/*
 * Moves plug-in state between files and a hosted instance. loadState reads a file up to a size
 * limit, lets state::recognise check it and name its form, then hands it to the instance by the
 * route that form needs. saveState goes the other way, into a PendingOutput that its caller
 * commits.
 */
#include "StateFile.h"
#include "PendingOutput.h"
#include "RenderError.h"
#include "StateForms.h"

namespace render
{
    namespace
    {
        constexpr juce::int64 largestStateFile = 16 * 1024 * 1024;  // far beyond any real state of one knob

        [[noreturn]] void stateError (const juce::String& message)
        {
            throw RenderError (ExitCode::state, message.toStdString());
        }

        // A .vstpreset goes through the hosted VST3 instance, which checks that the
        // preset names this plug-in's class.
        bool loadPresetFile (juce::AudioPluginInstance& instance, const juce::MemoryBlock& preset)
        {
            // getExtensions calls back the visit method that matches the instance's format. For
            // one that is not VST3, visitVST3Client is not called and loaded stays false, which
            // counts as failure.
            struct PresetLoader final : public juce::ExtensionsVisitor
            {
                explicit PresetLoader (const juce::MemoryBlock& p) : data (p) {}
                void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }

                const juce::MemoryBlock& data;
                bool loaded = false;
            };

            PresetLoader loader (preset);
            instance.getExtensions (loader);
            return loader.loaded;
        }
    }

    void loadState (juce::AudioPluginInstance& instance, const juce::File& file)
    {
        const auto path = file.getFullPathName();

        // Tested first because existsAsFile is also false for a folder, which would then be
        // reported as not found.
        if (file.isDirectory())
            stateError ("the saved state is a folder, not a file: " + path);
        if (! file.existsAsFile())
            stateError ("saved state not found: " + path);
        // Read at most one byte past the limit: a device or a pipe says it has
        // no size and may never end.
        juce::MemoryBlock data;
        juce::FileInputStream in (file);

        if (in.failedToOpen())
            stateError ("cannot read the saved state: " + path);
        // A file of exactly 16777216 bytes passes; one byte more is refused. The reported size is
        // tested first, so an oversized file is not read at all.
        if (file.getSize() > largestStateFile || (juce::int64) in.readIntoMemoryBlock (data, (ssize_t) largestStateFile + 1) > largestStateFile)
            stateError ("the file is far too large to be a saved state: " + path);

        try
        {
            // recognise throws on data it does not accept, before any case below touches the
            // instance.
            switch (state::recognise (data))
            {
                case state::Form::hostState:
                    instance.setStateInformation (data.getData(), (int) data.getSize());
                    break;

                case state::Form::componentState:
                case state::Form::processorBlock:
                {
                    // The instance takes its state in the host's form, so both bare forms are
                    // wrapped in it first.
                    const auto hostState = state::wrapAsHostState (data);
                    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
                    break;
                }

                case state::Form::presetFile:
                    if (! loadPresetFile (instance, data))
                        stateError ("the preset is not for this plug-in, or cannot be read");
                    break;
            }
        }
        catch (const RenderError& error)
        {
            // Adds the path to messages raised inside the try, which do not know it, and makes the
            // exit code state whatever it was.
            stateError (juce::String (error.what()) + ": " + path);
        }
    }

    void saveState (juce::AudioPluginInstance& instance, PendingOutput& output)
    {
        juce::MemoryBlock data;
        instance.getStateInformation (data);

        // Checked before writing, so an empty state ends in an error instead of an empty file.
        if (data.isEmpty())
            stateError ("the plug-in gave no state to save");

        output.write (data);
    }
}
