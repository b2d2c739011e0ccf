// A second witness: the framework's own VST3 hosting loads the same bundle
// from disk, so our host layer is not the only one that vouches for it.
#include "helpers/FakePlayHead.h"
#include "helpers/ReferenceDucker.h"
#include "helpers/StateBuilder.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <random>

namespace
{
    // LUMODRAVE_BUNDLE must expand to a string literal holding an absolute path, since juce::File
    // does not accept relative ones.
    juce::File bundle()
    {
        return juce::File (LUMODRAVE_BUNDLE);
    }

    // Null unless the scan finds exactly one plug-in type: an empty result and a second,
    // unexpected type both fail the tests that call this.
    std::unique_ptr<juce::PluginDescription> describe()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle().getFullPathName());

        if (found.size() != 1)
            return {};

        // Copied, because the OwnedArray deletes its descriptions when this function returns.
        return std::make_unique<juce::PluginDescription> (*found[0]);
    }

    // Scans the bundle again on each call and gives the caller a new instance to own, so two loads
    // in one test have separate parameters. Null when the scan or the creation fails, hence the
    // ASSERT_NE after each call.
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        const auto description = describe();
        if (description == nullptr)
            return {};

        juce::VST3PluginFormat format;
        juce::String error;
        return format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
    }

    // The instance owns the parameter returned, so the pointer is good only while the instance
    // lives. The name must match exactly; null when none does.
    juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        return nullptr;
    }

    // The component's part of the framework's saved state: base64 inside an XML
    // element "IComponent", the whole in the processor block envelope.
    stateBuilder::Bytes componentStateIn (const juce::MemoryBlock& hostState)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (xml == nullptr)
            return {};

        const auto* component = xml->getChildByName ("IComponent");
        juce::MemoryBlock decoded;
        // Each failure gives an empty vector, which can never equal a built stream, so a state
        // that cannot be decoded fails the comparison.
        if (component == nullptr || ! decoded.fromBase64Encoding (component->getAllSubText()))
            return {};

        const auto* data = static_cast<const std::uint8_t*> (decoded.getData());
        // The pointer pair selects the vector's range constructor, which copies the bytes before
        // `decoded` is destroyed.
        return { data, data + decoded.getSize() };
    }
}

TEST (JuceHosting, FindsOneEffectWithTheProductsIdentity)
{
    const auto description = describe();
    ASSERT_NE (description, nullptr) << "expected exactly one plug-in in " << bundle().getFullPathName();

    EXPECT_EQ (description->name, "LumoDrave");
    EXPECT_EQ (description->manufacturerName, "Zembrix");
    EXPECT_EQ (description->version, "1.0.0");
    EXPECT_EQ (description->category, "Fx");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_FALSE (description->isInstrument);
}

TEST (JuceHosting, SeesStereoBusesMixAndBypass)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getTotalNumInputChannels(), 2) << "the side-chain is off by default";
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    ASSERT_EQ (instance->getBusCount (true), 2);
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (instance->getBus (true, 1)->isEnabled());

    ASSERT_EQ (instance->getParameters().size(), 2);
    auto* mix = parameterNamed (*instance, "Mix");
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (mix->getValue(), 1.0f);
    EXPECT_EQ (instance->getBypassParameter(), parameterNamed (*instance, "Bypass"));
    // Were both lookups null, the equality above would still hold; this rules that out.
    EXPECT_NE (instance->getBypassParameter(), nullptr);
}

TEST (JuceHosting, SavesTheLayeredStateAndRestoresIt)
{
    const auto source = load();
    ASSERT_NE (source, nullptr);
    // Normalised 0.375 is 37.5 on the 0 to 100 scale, the text expected in the stream below.
    // Binary floats hold it exactly, so the restored value can be compared with ==.
    parameterNamed (*source, "Mix")->setValueNotifyingHost (0.375f);
    source->getBypassParameter()->setValueNotifyingHost (1.0f);

    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    EXPECT_EQ (componentStateIn (saved), stateBuilder::savedStream ("37.5", true));

    // A new instance starts with Mix at 1.0, so finding 0.375 in it later can only come from the
    // loaded state.
    const auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (parameterNamed (*restored, "Mix")->getValue(), 0.375f);
    EXPECT_EQ (restored->getBypassParameter()->getValue(), 1.0f);

    juce::MemoryBlock savedAgain;
    restored->getStateInformation (savedAgain);
    EXPECT_EQ (componentStateIn (savedAgain), stateBuilder::savedStream ("37.5", true));
}

TEST (JuceHosting, ProcessesBlocksLikeTheReferenceModelAndPassesThroughWhenBypassed)
{
    constexpr int sampleRate = 48000;
    constexpr int blockSize = 480;

    const auto instance = load (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);

    FakePlayHead playHead;
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (sampleRate, blockSize);

    reference::Ducker model;
    model.prepare (sampleRate);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int index = 0; index < 60; ++index)
    {
        // Each block advances 480 * 120 / (60 * 48000) = 0.02 beats, so the 60 blocks cover 1.2
        // beats: one beat falls at block 0 and the next at the start of block 50.
        const auto ppq = index * blockSize * 120.0 / (60.0 * sampleRate);
        playHead.set (120.0, ppq, true);

        // An input of 1 makes each output sample the gain itself. It is refilled every time
        // because processBlock overwrites the buffer.
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, blockSize);

        instance->processBlock (buffer, midi);
        // The model carries its state from block to block, so it must run once per block, in step
        // with the plug-in. The 100 matches Mix at its default.
        const auto expected = model.process (blockSize, 100.0f, reference::HostTransport { 120.0, ppq, true });

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_NEAR (buffer.getSample (channel, i), expected.gains[(size_t) i], 1.0e-6f)
                    << "block " << index << ", sample " << i;
    }

    instance->getBypassParameter()->setValueNotifyingHost (1.0f);

    std::mt19937 random (5);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (channel, i, sample (random));

    // A deep copy, taken before processBlock writes over the samples.
    juce::AudioBuffer<float> input (buffer);
    // Rolling from position 0 puts a beat on the first sample, so an effect still at work would
    // duck here and show up in the exact comparison.
    playHead.set (120.0, 0.0, true);
    instance->processBlock (buffer, midi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i)) << "channel " << channel << ", sample " << i;

    instance->releaseResources();
}
