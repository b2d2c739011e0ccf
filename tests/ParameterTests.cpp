/*
 * Pins what a host can observe of the processor: the identity, range, texts and default of its one
 * parameter, how values sent to that parameter are rounded and limited, and its fixed answers
 * about name, MIDI, tail and programs. Each test builds its own processor, so nothing set in one
 * reaches another. Hosts speak in normalised values from 0 to 1, while the range and the raw value
 * run from 0 to 100.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

TEST (Parameter, MixIsAPercentageFrom0To100InTenthsDefaulting100)
{
    LumoDraveAudioProcessor processor;

    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 1);

    auto* mix = dynamic_cast<juce::AudioParameterFloat*> (params[0]);
    ASSERT_NE (mix, nullptr);
    // AudioParameterFloat makes its overrides of getValue, getText and the like private, so they
    // are reached through the base class, as a host reaches them.
    const juce::AudioProcessorParameter& asHostSeesIt = *mix;
    EXPECT_EQ (mix, processor.apvts.getParameter ("mix"));
    EXPECT_EQ (mix->getParameterID(), "mix");
    EXPECT_EQ (mix->getVersionHint(), 0);
    EXPECT_EQ (mix->getName (100), "Mix");
    EXPECT_EQ (mix->getLabel(), "%");
    EXPECT_EQ (mix->range.start, 0.0f);
    EXPECT_EQ (mix->range.end, 100.0f);
    EXPECT_FLOAT_EQ (mix->range.interval, 0.1f);
    EXPECT_EQ (mix->range.skew, 1.0f);
    EXPECT_FALSE (mix->range.symmetricSkew);
    EXPECT_EQ (mix->get(), 100.0f);
    EXPECT_FLOAT_EQ (asHostSeesIt.getDefaultValue(), 1.0f);
    EXPECT_EQ (asHostSeesIt.getText (asHostSeesIt.getValue(), 100), "100.0");
    EXPECT_TRUE (mix->isAutomatable());
    EXPECT_FALSE (mix->isMetaParameter());
    EXPECT_FALSE (mix->isOrientationInverted());
    EXPECT_EQ (mix->getCategory(), juce::AudioProcessorParameter::genericParameter);
    EXPECT_NEAR (asHostSeesIt.getValueForText ("37.5"), 0.375f, 1.0e-6f);
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.apvts.state.getType().toString(), "LumoDraveState");
}

TEST (Parameter, ValuesSnapToTheTenthAndStayInRange)
{
    LumoDraveAudioProcessor processor;
    auto* mix = processor.apvts.getParameter ("mix");

    // 0.12345 is 12.345 on the parameter's own scale and snaps to 12.3; 1.5 and -0.2 are first
    // limited to 1 and 0.
    struct Case { float normalised; float expected; };
    for (const auto c : { Case { 0.12345f, 12.3f }, Case { 0.5f, 50.0f }, Case { 1.5f, 100.0f }, Case { -0.2f, 0.0f } })
    {
        mix->setValueNotifyingHost (c.normalised);
        EXPECT_NEAR (processor.apvts.getRawParameterValue ("mix")->load(), c.expected, 1.0e-4f) << c.normalised;
    }
}

TEST (FixedAnswers, NameMidiTailProgramsAndEditor)
{
    LumoDraveAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "LumoDrave");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // With a single program, selecting index 3 and renaming program 0 must both have no effect.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    for (const auto index : { 0, 1, -1, 99 })
        EXPECT_EQ (processor.getProgramName (index), juce::String()) << index;
}
