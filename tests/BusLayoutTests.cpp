/*
 * Checks which bus arrangements the processor accepts and which buses it offers when built. A
 * table pairs input and output channel sets with the expected verdict, and one loop puts each row
 * to isBusesLayoutSupported. A second test reads the buses of a fresh processor. Neither test
 * prepares the processor or runs audio through it.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
    using Set = juce::AudioChannelSet;

    // Index 0 of each array is the main bus and index 1 of the inputs is the side-chain. An array
    // may be shorter or empty, which stands for a bus that is absent rather than disabled.
    struct LayoutCase
    {
        const char* name;
        juce::Array<Set> inputs;
        juce::Array<Set> outputs;
        bool accepted;
    };

    // The accepted rows have the same mono or stereo set on both main buses. The discrete pair has
    // as many channels as stereo and is still refused, so a check by channel count alone would
    // fail here.
    const LayoutCase layoutCases[] = {
        { "stereo, no side-chain",          { Set::stereo(), Set::disabled() }, { Set::stereo() }, true },
        { "stereo, mono side-chain",        { Set::stereo(), Set::mono() },     { Set::stereo() }, true },
        { "stereo, stereo side-chain",      { Set::stereo(), Set::stereo() },   { Set::stereo() }, true },
        { "mono, no side-chain",            { Set::mono(), Set::disabled() },   { Set::mono() },   true },
        { "mono, mono side-chain",          { Set::mono(), Set::mono() },       { Set::mono() },   true },
        { "mono, stereo side-chain",        { Set::mono(), Set::stereo() },     { Set::mono() },   true },
        { "main input only, stereo",        { Set::stereo() },                  { Set::stereo() }, true },
        { "stereo in, mono out",            { Set::stereo(), Set::disabled() }, { Set::mono() },   false },
        { "mono in, stereo out",            { Set::mono(), Set::disabled() },   { Set::stereo() }, false },
        { "5.1 main buses",                 { Set::create5point1(), Set::disabled() }, { Set::create5point1() }, false },
        { "LCR main buses",                 { Set::createLCR(), Set::disabled() },     { Set::createLCR() },     false },
        { "no input bus",                   {},                                 { Set::stereo() }, false },
        { "main input disabled",            { Set::disabled(), Set::disabled() }, { Set::stereo() }, false },
        { "no output bus",                  { Set::stereo() },                  {},                false },
        { "both main buses disabled",       { Set::disabled() },                { Set::disabled() }, false },
        { "5.1 side-chain",                 { Set::stereo(), Set::create5point1() }, { Set::stereo() }, false },
        { "discrete 2 side-chain",          { Set::stereo(), Set::discreteChannels (2) }, { Set::stereo() }, false },
        { "third input bus not examined",   { Set::stereo(), Set::stereo(), Set::create7point1() }, { Set::stereo() }, true },
    };
}

TEST (BusLayouts, AcceptsMonoOrStereoMainBusesWithAnOptionalMonoOrStereoSidechain)
{
    const LumoDraveAudioProcessor processor;

    for (const auto& c : layoutCases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        // EXPECT rather than ASSERT, so a wrong row does not hide the rows after it.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (BusLayouts, ProcessorOffersInputSidechainAndOutput)
{
    LumoDraveAudioProcessor processor;

    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);

    // The side-chain starts disabled, yet its default layout is stereo: that is the set it takes
    // when enabled.
    struct Expected { bool isInput; int index; const char* name; bool enabled; };
    for (const auto& e : { Expected { true, 0, "Input", true }, Expected { true, 1, "Sidechain", false }, Expected { false, 0, "Output", true } })
    {
        auto* bus = processor.getBus (e.isInput, e.index);
        ASSERT_NE (bus, nullptr) << e.name;
        EXPECT_EQ (bus->getName(), juce::String (e.name));
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo()) << e.name;
        EXPECT_EQ (bus->isEnabledByDefault(), e.enabled) << e.name;
    }

    // The argument true asks about inputs, whose count stays at two.
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canRemoveBus (true));
}
