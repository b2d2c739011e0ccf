/*
 * Saves and loads the processor's state and checks the result byte for byte, through three views
 * of it: the mix parameter's value, the XML text inside the block, and the raw bytes. The tests
 * mostly follow one path: put a fresh processor at a known mix, hand it a block, then look at the
 * parameter and at what the next save writes. Checking the save as well as the value matters
 * because the XML tree is kept beside the parameter, so the two could disagree after a load.
 * Tables of named rows cover the unusual blocks, and blocks to be refused go through
 * expectLoadIgnored.
 */
#include "helpers/IgnoredLoad.h"
#include "helpers/SavedStateReader.h"
#include "helpers/StateBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The processor's own block: the framework's little envelope around the XML of
// the tree state. The expected bytes below are written out by hand from the
// block's layout (helpers/StateBuilder.h), not produced by the framework's helpers.
namespace
{
    using stateBuilder::Bytes;
    using stateBuilder::blockAround;
    using stateBuilder::processorBlock;

    // Expected texts need the XML declaration in front, because savedText returns everything
    // between the header and the last byte, declaration included.
    std::string stateText (const std::string& innerXml)
    {
        return stateBuilder::declaration + innerXml;
    }

    // The XML text of a saved block, checked for the envelope on the way.
    std::string savedText (LumoDraveAudioProcessor& processor)
    {
        const auto bytes = savedBytes (processor);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this function
        // returns a string. The test carries on after a failure, so the check below must stop a
        // short block itself: with 8 bytes, begin() + 8 would lie past end() - 1.
        EXPECT_GE (bytes.size(), 9u);
        if (bytes.size() < 9)
            return {};

        // Drops the 8 header bytes (four of magic, four of length) and the closing zero byte. A
        // block of exactly 9 bytes gives an empty text. Only the size is checked here, not the
        // magic or the length.
        return { bytes.begin() + 8, bytes.end() - 1 };
    }
}

TEST (StateBlock, FreshProcessorWritesTheEnvelopeAroundSingleLineXml)
{
    LumoDraveAudioProcessor processor;

    const std::string text = stateText (R"(<LumoDraveState><PARAM id="mix" value="100.0"/></LumoDraveState>)");
    // Compares the whole block at once, so the length field and the closing byte are covered too.
    EXPECT_EQ (savedBytes (processor), blockAround (text));

    const auto bytes = savedBytes (processor);
    // Must stop the test on failure: the lines below read the first four bytes, the last byte and
    // text.size() bytes from offset 8.
    ASSERT_EQ (bytes.size(), text.size() + 9);
    EXPECT_EQ ((Bytes { bytes.begin(), bytes.begin() + 4 }), (Bytes { 0x56, 0x43, 0x32, 0x21 }));
    EXPECT_EQ (bytes.back(), 0);
    // The search starts after the header because a length byte may itself equal a newline: a text
    // of 266 bytes has the length 0x010a, whose low byte is 0x0a.
    EXPECT_EQ (std::memchr (bytes.data() + 8, '\n', text.size()), nullptr) << "the XML must be on one line";
}

TEST (StateBlock, SavingReplacesWhateverTheHostsBlockHeld)
{
    LumoDraveAudioProcessor processor;
    const auto expected = savedBytes (processor);

    juce::MemoryBlock memory;
    // 72 counts the characters without the terminating zero. A save that appended instead of
    // replacing would leave the block 72 bytes too big and fail the size check.
    memory.append ("leftovers from an earlier save that was a good deal longer than this one", 72);
    processor.getStateInformation (memory);

    // The sizes must agree before memcmp, which reads expected.size() bytes from both sides.
    ASSERT_EQ (memory.getSize(), expected.size());
    EXPECT_EQ (std::memcmp (memory.getData(), expected.data(), expected.size()), 0);
}

TEST (StateBlock, RoundTripsRestoreMixExactly)
{
    // 0.1 and 99.9 have no exact binary form, so they show whether the saved text carries enough
    // digits to give back the same float.
    for (const auto percent : { 100.0f, 37.5f, 0.0f, 0.1f, 99.9f })
    {
        LumoDraveAudioProcessor source;
        setMix (source, percent);
        const auto bytes = savedBytes (source);

        LumoDraveAudioProcessor restored;
        // 64 is none of the values in the list, so a load that did nothing would fail every pass.
        setMix (restored, 64.0f);
        load (restored, bytes);

        // Measured against what the source really holds, not against percent, so rounding done
        // when the mix was set does not count as a loss in the round trip.
        EXPECT_EQ (mixOf (restored), mixOf (source)) << percent;
        EXPECT_EQ (savedBytes (restored), bytes) << percent;
    }

    // The loop alone would also pass if saving and loading shared the same mistake, such as a
    // wrong scale. This pins the text to a known percentage.
    LumoDraveAudioProcessor processor;
    setMix (processor, 37.5f);
    EXPECT_EQ (savedText (processor), stateText (R"(<LumoDraveState><PARAM id="mix" value="37.5"/></LumoDraveState>)"));
}

TEST (StateBlock, RestoringTellsTheHostOnlyWhenMixChanges)
{
    struct CountingListener final : juce::AudioProcessorListener
    {
        // The host is told the normalised value from 0 to 1, not the percentage: 25 on the range 0
        // to 100 arrives as 0.25.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float newValue) override { values.push_back (newValue); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<float> values;
    };

    LumoDraveAudioProcessor processor;
    CountingListener listener;
    // Added by address, and the listener is destroyed before the processor because it is declared
    // later. It must therefore be removed before the end, and the checks in between are EXPECTs so
    // that a failure cannot skip the removal.
    processor.addListener (&listener);

    load (processor, processorBlock (R"(<LumoDraveState><PARAM id="mix" value="100.0"/></LumoDraveState>)"));
    EXPECT_TRUE (listener.values.empty()) << "restoring the value it already has";

    load (processor, processorBlock (R"(<LumoDraveState><PARAM id="mix" value="25.0"/></LumoDraveState>)"));
    // Comparing the whole list also fails if the change is reported twice.
    EXPECT_EQ (listener.values, std::vector<float> { 0.25f });

    processor.removeListener (&listener);
}

// Each row starts from a processor at mix 42 and shows what one block leaves
// behind. A rejected block must leave the value, the whole tree and the next
// save untouched.
TEST (StateBlock, BadAndUnusualBlocksHaveDefinedResults)
{
    // The damaged rows are mostly copies of this block with one thing changed, so a refusal points
    // at that change. Its 37.5 differs from the starting 42, which makes a wrongly accepted copy
    // visible.
    const auto good = processorBlock (R"(<LumoDraveState><PARAM id="mix" value="37.5"/></LumoDraveState>)");
    // Takes the bytes by value, so good stays intact for the other rows.
    const auto withByte = [] (Bytes bytes, size_t index, std::uint8_t value) { bytes[index] = value; return bytes; };
    const auto withLength = [] (Bytes bytes, std::uint32_t length)
    {
        // Writes the length at offsets 4 to 7, lowest byte first: 100000 is 0x000186a0 and becomes
        // a0 86 01 00.
        for (size_t i = 0; i < 4; ++i)
            bytes[4 + i] = static_cast<std::uint8_t> (length >> (8 * i));
        return bytes;
    };

    struct Case
    {
        const char* name;
        Bytes bytes;
        bool accepted;
        float mixAfter;            // when accepted
        std::string savedAfter;    // the XML the next save writes, when accepted
    };

    // Accepted rows show when the text is rewritten. "25" and "60" already say what the parameter
    // holds and stay as written, while 250 is limited and comes back as "100.0". 12.34 snaps to
    // 12.3, and the digits saved are those of the nearest float. A missing mix child keeps 42 and
    // is added last, but a mix child without a value means the default, 100. The binary row passes
    // its length of 8 explicitly, because the string would otherwise end at the embedded zero.
    const Case cases[] = {
        { "empty", {}, false, 0, {} },
        { "8 bytes", Bytes (good.begin(), good.begin() + 8), false, 0, {} },
        { "wrong magic", withByte (good, 0, 0x57), false, 0, {} },
        { "magic in big-endian order", withByte (withByte (withByte (withByte (good, 0, 0x21), 1, 0x32), 2, 0x43), 3, 0x56), false, 0, {} },
        { "length 0", withLength (good, 0), false, 0, {} },
        { "length -1", withLength (good, 0xffffffffu), false, 0, {} },
        { "length most negative", withLength (good, 0x80000000u), false, 0, {} },
        { "length beyond the data is cut to it", withLength (good, 100000), true, 37.5f,
          R"(<LumoDraveState><PARAM id="mix" value="37.5"/></LumoDraveState>)" },
        { "text cut short", Bytes (good.begin(), good.end() - 20), false, 0, {} },
        { "malformed XML", processorBlock (R"(<LumoDraveState><PARAM id="mix" value="5"></LumoDraveState>)"), false, 0, {} },
        { "binary after the header", blockAround (std::string ("\x01\xfe\xff<\x80\x00zz", 8)), false, 0, {} },
        { "processing instruction inside the state, text after it",
          processorBlock (R"(<LumoDraveState><PARAM id="mix" value="5"/><?pi x?>text</LumoDraveState>)"), false, 0, {} },
        { "character reference the text ends in", processorBlock (R"(<LumoDraveState><PARAM id="mix" value="5"/>&#x4)"), false, 0, {} },
        { "an entity XML does not define", processorBlock (R"(<LumoDraveState><PARAM id="mix" value="5"/>&x;</LumoDraveState>)"), false, 0, {} },
        { "XML's own entities are read", processorBlock (R"(<LumoDraveState><PARAM id="mix" value="5" note="&lt;&amp;&gt;&quot;&apos;&#65;&#x42;"/></LumoDraveState>)"), true, 5.0f,
          R"(<LumoDraveState><PARAM id="mix" value="5" note="&lt;&amp;&gt;&quot;'AB"/></LumoDraveState>)" },
        { "mix named twice", processorBlock (R"(<LumoDraveState><PARAM id="mix" value="5"/><PARAM id="mix" value="6"/></LumoDraveState>)"), false, 0, {} },
        { "an attribute named twice", processorBlock (R"(<LumoDraveState><PARAM id="drive" id="mix" value="5"/></LumoDraveState>)"), false, 0, {} },
        { "another plug-in's root tag", processorBlock (R"(<OtherPluginState><PARAM id="mix" value="5"/></OtherPluginState>)"), false, 0, {} },
        { "root tag in other letter case", processorBlock (R"(<lumodraveSTATE><PARAM id="mix" value="25"/></lumodraveSTATE>)"), true, 25.0f,
          R"(<lumodraveSTATE><PARAM id="mix" value="25"/></lumodraveSTATE>)" },
        { "no mix child", processorBlock (R"(<LumoDraveState><PARAM id="drive" value="7"/></LumoDraveState>)"), true, 42.0f,
          R"(<LumoDraveState><PARAM id="drive" value="7"/><PARAM id="mix" value="42.0"/></LumoDraveState>)" },
        { "empty root", processorBlock (R"(<LumoDraveState/>)"), true, 42.0f,
          R"(<LumoDraveState><PARAM id="mix" value="42.0"/></LumoDraveState>)" },
        { "mix without value", processorBlock (R"(<LumoDraveState><PARAM id="mix"/></LumoDraveState>)"), true, 100.0f,
          R"(<LumoDraveState><PARAM id="mix" value="100.0"/></LumoDraveState>)" },
        { "value above 100", processorBlock (R"(<LumoDraveState><PARAM id="mix" value="250"/></LumoDraveState>)"), true, 100.0f,
          R"(<LumoDraveState><PARAM id="mix" value="100.0"/></LumoDraveState>)" },
        { "value below 0", processorBlock (R"(<LumoDraveState><PARAM id="mix" value="-20"/></LumoDraveState>)"), true, 0.0f,
          R"(<LumoDraveState><PARAM id="mix" value="0.0"/></LumoDraveState>)" },
        { "value between steps snaps to the 0.1 grid", processorBlock (R"(<LumoDraveState><PARAM id="mix" value="12.34"/></LumoDraveState>)"), true, 12.3f,
          R"(<LumoDraveState><PARAM id="mix" value="12.30000019073486"/></LumoDraveState>)" },
        { "extra children and attributes are kept for the next save",
          processorBlock (R"(<LumoDraveState version="2"><PARAM id="mix" value="60" note="x"/><Extra a="1"><Inner/></Extra></LumoDraveState>)"), true, 60.0f,
          R"(<LumoDraveState version="2"><PARAM id="mix" value="60" note="x"/><Extra a="1"><Inner/></Extra></LumoDraveState>)" },
        { "value text reads as 0", processorBlock (R"(<LumoDraveState><PARAM id="mix" value="loud"/></LumoDraveState>)"), true, 0.0f,
          R"(<LumoDraveState><PARAM id="mix" value="0.0"/></LumoDraveState>)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (! c.accepted)
        {
            expectLoadIgnored (c.bytes, 42.0f);
            continue;
        }

        // A new processor for each row, so children or attributes kept from one block cannot show
        // up in the next row's save.
        LumoDraveAudioProcessor processor;
        setMix (processor, 42.0f);

        load (processor, c.bytes);

        // The tolerance is far below the 0.1 step, so landing on a neighbouring step still fails.
        EXPECT_NEAR (mixOf (processor), c.mixAfter, 1.0e-4f);
        EXPECT_EQ (savedText (processor), stateText (c.savedAfter));
    }
}

// The tree state writes a value back only when the parameter moves. A loaded
// value the parameter cannot hold, arriving when it already holds what that
// value becomes, must not stay in the state to be saved again.
TEST (StateBlock, TheNextSaveSaysWhatTheParameterHoldsWhenTheLoadMovesNothing)
{
    // mixBefore is both the starting value and the value expected after the load.
    struct Case { const char* name; float mixBefore; const char* param; const char* savedValue; };
    const Case cases[] = {
        { "above the range at the top", 100.0f, R"(<PARAM id="mix" value="101.0"/>)", "100.0" },
        { "below the range at the bottom", 0.0f, R"(<PARAM id="mix" value="-3"/>)", "0.0" },
        { "no value at the default", 100.0f, R"(<PARAM id="mix"/>)", "100.0" },
        { "between steps on the step it snaps to", 12.3f, R"(<PARAM id="mix" value="12.31"/>)", "12.30000019073486" },
        { "text that reads as the current 0", 0.0f, R"(<PARAM id="mix" value="--0"/>)", "0.0" },
        { "below the first step at 0", 0.0f, R"(<PARAM id="mix" value=".0110"/>)", "0.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumoDraveAudioProcessor processor;
        // Must come before the load and match what the loaded value turns into. From 50, for
        // example, "101.0" would move the parameter to 100, and the case of a load that moves
        // nothing would go untested.
        setMix (processor, c.mixBefore);

        load (processor, processorBlock (std::string ("<LumoDraveState>") + c.param + "</LumoDraveState>"));

        EXPECT_NEAR (mixOf (processor), c.mixBefore, 1.0e-4f);
        EXPECT_EQ (savedText (processor),
                   stateText (std::string (R"(<LumoDraveState><PARAM id="mix" value=")") + c.savedValue + R"("/></LumoDraveState>)"));
    }
}

// A value that is no finite number: infinities are beyond the range and are
// limited to it, and not-a-number keeps the current value. Each row starts from
// a processor at mix 42; the next save says exactly what the parameter holds,
// in a well-formed block.
TEST (StateBlock, ValuesThatAreNoFiniteNumberHaveDefinedResults)
{
    struct Case { const char* name; const char* value; float mixAfter; const char* savedValue; };
    const Case cases[] = {
        { "infinity is above 100", "inf", 100.0f, "100.0" },
        { "minus infinity is below 0", "-inf", 0.0f, "0.0" },
        { "beyond the range of a double", "1e999", 100.0f, "100.0" },
        { "not a number keeps the current value", "nan", 42.0f, "42.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumoDraveAudioProcessor processor;
        setMix (processor, 42.0f);

        load (processor, processorBlock (std::string (R"(<LumoDraveState><PARAM id="mix" value=")") + c.value + R"("/></LumoDraveState>)"));

        // Compared without a tolerance: 0, 42 and 100 are all exact as floats.
        EXPECT_EQ (mixOf (processor), c.mixAfter);
        EXPECT_EQ (savedText (processor),
                   stateText (std::string (R"(<LumoDraveState><PARAM id="mix" value=")") + c.savedValue + R"("/></LumoDraveState>)"));
        // savedText looks only at the block's size, so the whole block is also read by the
        // separate reader.
        const auto reading = savedState::read (savedBlock (processor));
        EXPECT_TRUE (reading.wellFormed()) << reading.problem;
    }
}

// No data, or a size the host got wrong, is not read at all: each row starts
// from a processor at mix 42 and must leave the value, the tree and the saved
// block as they were.
TEST (StateBlock, NoDataOrSizesTheHostGetsWrongChangeNothing)
{
    // The rows below hold plain pointers into good and header, so both must live until the loop
    // ends.
    const auto good = processorBlock (R"(<LumoDraveState><PARAM id="mix" value="37.5"/></LumoDraveState>)");
    // The magic, then a length of 8, lowest byte first. The eight bytes not listed are zero.
    const std::uint8_t header[16] = { 0x56, 0x43, 0x32, 0x21, 8, 0, 0, 0 };

    struct Case { const char* name; const void* data; int size; };
    // Sign and pointer both matter: -1 turned into an unsigned size would be enormous, and the
    // last row has a plausible size but nothing to read.
    const Case cases[] = {
        { "a good block, size -1", good.data(), -1 },
        { "a good block, the most negative size", good.data(), std::numeric_limits<int>::min() },
        { "a block's header, size -5", header, -5 },
        { "a block's header, size 0", header, 0 },
        { "no data, size 0", nullptr, 0 },
        { "no data, size 100", nullptr, 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Passes pointer and size separately, since a Bytes value could not carry a size that
        // disagrees with its data.
        expectLoadIgnored (c.data, c.size, 42.0f);
    }
}
