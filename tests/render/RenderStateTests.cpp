/*
 * Checks that a saved state, in whichever form it reaches the renderer, gives the same samples as
 * setting the mix on the command line. Each test makes a direct render as its yardstick, writes a
 * state file into its scratch folder, renders again from that file and compares the two sample by
 * sample. All renders share one set of transport settings, so only the state or the mix can make
 * them differ.
 */
#include "PluginHost.h"
#include "RendererProcess.h"
#include "../helpers/StateBuilder.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

namespace
{
    // A transport that plays through beats, a loop and a tempo change, so any
    // difference in "mix" shows in many samples.
    const juce::StringArray renderSettings { "--signal", "constant", "--level", "0", "--seconds", "3", "--tempo", "121",
                                             "--start", "0.17", "--loop", "0.9:3.4", "--tempo-change", "2.2:88", "-q" };

    // A failed run is recorded but does not stop the test. If it leaves no readable file, the
    // result is a buffer without channels, which sameSamples never accepts as equal.
    juce::AudioBuffer<float> renderWith (const ScratchFolder& scratch, const juce::String& name, const juce::StringArray& extra)
    {
        auto args = renderSettings;
        args.addArray (extra);
        args.addArray ({ "-o", scratch.path (name + ".wav") });
        const auto run = runRenderer (args);
        EXPECT_EQ (run.exitCode, 0) << name << ": " << run.output;
        return readAudioFile (scratch.file (name + ".wav"));
    }

    // The comparison is exact, with no tolerance. Two buffers without channels count as different,
    // so a pair of failed renders cannot pass for a match.
    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() || a.getNumChannels() == 0)
            return false;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (channel, i) != b.getSample (channel, i))
                    return false;

        return true;
    }

    // The assertion leaves only this helper, not the calling test, which goes on after a failed
    // write.
    void writeFile (const juce::File& file, const juce::MemoryBlock& data)
    {
        file.deleteFile();
        ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    }

    void writeFile (const juce::File& file, const stateBuilder::Bytes& bytes)
    {
        writeFile (file, juce::MemoryBlock (bytes.data(), bytes.size()));
    }
}

TEST (RenderState, EverySavedFormLoadsToTheSameSoundAsSettingMixDirectly)
{
    ScratchFolder scratch;

    // This render does two jobs: it is the yardstick for all the forms below, and it saves the
    // state that is later loaded as "host.state".
    const auto direct = renderWith (scratch, "direct", { "--mix", "37.5", "--state-out", scratch.path ("host.state") });
    // If the mix made no difference to the sound, every comparison below would succeed even when a
    // state was ignored.
    const auto unchanged = renderWith (scratch, "default", {});
    ASSERT_FALSE (sameSamples (direct, unchanged)) << "the settings must make mix 37.5 audible";

    // The processor's own block, and the component's stream as any VST3 host stores it.
    writeFile (scratch.file ("processor.block"), stateBuilder::mixBlock ("37.5"));
    writeFile (scratch.file ("component.state"), stateBuilder::savedStream ("37.5", false));

    // Loading a state and saving it again gives a state that loads alike.
    renderWith (scratch, "relay", { "--state-in", scratch.path ("processor.block"), "--state-out", scratch.path ("relayed.state") });

    for (const auto* form : { "host.state", "processor.block", "component.state", "relayed.state" })
    {
        SCOPED_TRACE (form);
        const auto loaded = renderWith (scratch, juce::String ("loaded-") + form, { "--state-in", scratch.path (form) });
        EXPECT_TRUE (sameSamples (loaded, direct));
    }
}

// The state says 37.5 and the option says 80, so the result can match the direct render at 80 only
// if the option wins.
TEST (RenderState, MixGivenWithAStateOverridesTheState)
{
    ScratchFolder scratch;
    writeFile (scratch.file ("processor.block"), stateBuilder::mixBlock ("37.5"));

    const auto direct = renderWith (scratch, "direct", { "--mix", "80" });
    const auto both = renderWith (scratch, "both", { "--state-in", scratch.path ("processor.block"), "--mix", "80" });
    EXPECT_TRUE (sameSamples (both, direct));
}

TEST (RenderState, PresetFileOfAVst3HostLoads)
{
    ScratchFolder scratch;
    const auto direct = renderWith (scratch, "direct", { "--mix", "37.5" });

    // A .vstpreset as a VST3 host writes it, from an instance hosted here.
    const render::PluginHost host (juce::File (LUMODRAVE_BUNDLE));
    const auto instance = host.createInstance (48000.0, 512, 2, render::ProcessingMode::offline);

    const auto block = stateBuilder::mixBlock ("37.5");
    juce::XmlElement hostState ("VST3PluginState");
    // The processor's block is placed where a JUCE host keeps the component state of a VST3
    // plug-in, in the encoding that it reads back.
    hostState.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (block.data(), block.size()).toBase64Encoding());
    juce::MemoryBlock hostBlock;
    juce::AudioProcessor::copyXmlToBinary (hostState, hostBlock);
    instance->setStateInformation (hostBlock.getData(), (int) hostBlock.getSize());

    // The instance calls this visitor back if it is a VST3 plug-in. Otherwise the preset stays
    // empty, and the assertion after the call stops the test.
    struct PresetGetter final : public juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }
        juce::MemoryBlock preset;
    } getter;
    instance->getExtensions (getter);
    ASSERT_FALSE (getter.preset.isEmpty());
    writeFile (scratch.file ("mix.vstpreset"), getter.preset);

    EXPECT_TRUE (sameSamples (renderWith (scratch, "preset", { "--state-in", scratch.path ("mix.vstpreset") }), direct));
}
