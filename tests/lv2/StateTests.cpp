// The LV2 plug-in's state as a host keeps it: Mix saved with the host's
// session and restored, and a state from anywhere treated as the VST3 treats
// it: a damaged or hostile one changes nothing.

#include "Lv2Bundle.h"
#include "SavedString.h"
#include "../helpers/SavedStateReader.h"
#include "../helpers/SlowStates.h"
#include "../helpers/StateBuilder.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>

#include <string>

namespace
{
    using Bytes = std::vector<std::uint8_t>;
    const std::string atomString = LV2_ATOM__String;

    void setMix (lv2host::Instance& instance, float percent)
    {
        auto block = instance.makeBlock (64);
        ASSERT_TRUE (instance.run (block, { lv2host::ParameterSet { 0, lv2Bundle::mixUri, percent } }));
    }

    // The processor's block inside a state the host saved: the framework's
    // base64 text of the plug-in's StateString.
    juce::MemoryBlock processorBlockOf (const std::string& turtle)
    {
        juce::MemoryBlock block;
        if (const auto value = lv2host::savedString (turtle, lv2Bundle::stateKey))
            block.fromBase64Encoding (*value);
        return block;
    }

    std::optional<float> savedMix (lv2host::Instance& instance)
    {
        const auto reading = savedState::read (processorBlockOf (instance.saveState()));
        EXPECT_TRUE (reading.wellFormed()) << reading.problem;
        return reading.mix;
    }

    // A value as the client writes it: the framework's base64 text of the bytes, with its zero.
    Bytes stateString (const Bytes& block)
    {
        const auto text = juce::MemoryBlock (block.data(), block.size()).toBase64Encoding().toStdString();
        Bytes bytes (text.begin(), text.end());
        bytes.push_back (0);
        return bytes;
    }

    Bytes text (const std::string& s)
    {
        Bytes bytes (s.begin(), s.end());
        bytes.push_back (0);
        return bytes;
    }
}

TEST (Lv2State, MixGoesWithTheHostsStateAndComesBack)
{
    auto first = lv2Bundle::newInstance (48000, 512);
    setMix (*first, 37.0f);
    const auto saved = first->saveState();
    ASSERT_EQ (savedMix (*first), 37.0f);

    auto second = lv2Bundle::newInstance (48000, 512);
    ASSERT_EQ (savedMix (*second), 100.0f) << "a fresh instance holds the default";
    ASSERT_TRUE (second->restoreState (saved));
    EXPECT_EQ (savedMix (*second), 37.0f);

    // The restored value reaches the host too: the plug-in reports it after its next run.
    auto block = second->makeBlock (64);
    ASSERT_TRUE (second->run (block));
    const auto& sent = second->parameterSetsSent();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].property, lv2Bundle::mixUri);
    EXPECT_EQ (sent[0].value, 37.0f);
}

TEST (Lv2State, DamagedOrHostileStatesChangeNothing)
{
    using stateBuilder::blockAround;
    using stateBuilder::declaration;
    std::string deep = declaration + "<LumoDraveState>";
    for (int level = 0; level < 100000; ++level)
        deep += "<a>";

    struct Case { std::string name; Bytes bytes; std::string type = atomString; };
    std::vector<Case> cases {
        { "an empty value", {} },
        { "text that is no base64 of the framework's", text ("not a state") },
        { "a count far beyond its characters", text ("999999999999.ABCD") },
        { "a negative count", text ("-4.ABCD") },
        { "no count at all", text (".ABCD") },
        { "a value of another type", stateString (stateBuilder::mixBlock ("12.5")), LV2_ATOM__Int },
        { "a block of another plug-in", stateString (stateBuilder::processorBlock ("<SomeOtherPluginState/>")) },
        { "nesting the framework's reader cannot survive", stateString (blockAround (deep)) },
    };
    for (const auto& slow : slowStates::atTheCap())
        if (! slow.taken)
            cases.push_back ({ "made to be slow: " + slow.name, stateString (blockAround (slow.text)) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto instance = lv2Bundle::newInstance (48000, 512);
        setMix (*instance, 37.5f);
        const auto before = instance->saveState();

        instance->restoreValue (lv2Bundle::stateKey, c.bytes, c.type);

        EXPECT_EQ (savedMix (*instance), 37.5f);
        EXPECT_EQ (instance->saveState(), before) << "the next save differs";
    }
}

TEST (Lv2State, AStateOfOursInTheClientsFormIsTaken)
{
    auto instance = lv2Bundle::newInstance (48000, 512);
    EXPECT_EQ (instance->restoreValue (lv2Bundle::stateKey, stateString (stateBuilder::mixBlock ("12.5")), atomString), LV2_STATE_SUCCESS);
    EXPECT_EQ (savedMix (*instance), 12.5f);
}
