// Presets are untrusted input. States that the framework's XML reader cannot
// survive (it reads past its buffer on malformed UTF-8, overflows the stack on
// deep nesting, loops forever on recursive entities) must be ignored like any
// unreadable state: nothing changes, nothing crashes, nothing hangs.

#include "PluginProcessor.h"
#include "helpers/SavedStateReader.h"

#include <gtest/gtest.h>

namespace
{
    // A block in the processor's envelope around any text.
    juce::MemoryBlock blockAround (const juce::MemoryBlock& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getSize());
        out.write (text.getData(), text.getSize());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock blockAround (const juce::String& text)
    {
        return blockAround (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    // Built as a standard string: appending to a juce::String copies it each time.
    juce::String repeated (const juce::String& s, int times)
    {
        std::string result;
        result.reserve (s.getNumBytesAsUTF8() * (size_t) times);
        for (int i = 0; i < times; ++i)
            result += s.toStdString();
        return juce::String::fromUTF8 (result.data(), (int) result.size());
    }

    const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

    // A text followed by raw bytes, well-formed UTF-8 or not.
    juce::MemoryBlock bytes (const juce::String& text, std::initializer_list<int> more)
    {
        juce::MemoryBlock block (text.toRawUTF8(), text.getNumBytesAsUTF8());
        for (auto b : more)
        {
            const auto byte = (char) b;
            block.append (&byte, 1);
        }
        return block;
    }
    const juce::String mix12 = "<PARAM id=\"mix\" value=\"12.5\"/>";

    // Every '<' written as an overlong two-byte UTF-8 sequence, which the
    // framework's decoder turns back into '<'.
    juce::MemoryBlock withOverlongAngleBrackets (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        for (auto* c = text.toRawUTF8(); *c != 0; ++c)
        {
            if (*c == '<')
            {
                out.writeByte ((char) 0xc0);
                out.writeByte ((char) 0xbc);
            }
            else
            {
                out.writeByte (*c);
            }
        }
        return out.getMemoryBlock();
    }

    const juce::String recursiveEntities = declaration
        + "<!DOCTYPE LumoDraveState [<!ENTITY a \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        + "<LumoDraveState x=\"&a;\">" + mix12 + "</LumoDraveState>";

    float mixOf (LumoDraveAudioProcessor& p) { return p.apvts.getRawParameterValue ("mix")->load(); }

    void setMix (LumoDraveAudioProcessor& p, float percent)
    {
        auto* mix = p.apvts.getParameter ("mix");
        mix->setValueNotifyingHost (mix->convertTo0to1 (percent));
    }
}

TEST (HostileState, IsIgnoredAndChangesNothing)
{
    struct Case { const char* name; juce::MemoryBlock block; };
    const std::vector<Case> cases {
        { "100000 levels of nesting",
          blockAround (declaration + "<LumoDraveState>" + mix12 + repeated ("<a>", 100000) + repeated ("</a>", 100000) + "</LumoDraveState>") },
        { "entities that expand forever", blockAround (recursiveEntities) },
        { "the same, its '<' in overlong UTF-8", blockAround (withOverlongAngleBrackets (recursiveEntities)) },
        { "a UTF-8 sequence cut short at the end", blockAround (bytes (declaration + "<LumoDraveState>" + mix12 + "</LumoDraveState>", { 0xf0, 0x9d, 0x84 })) },
        { "a lead byte without its continuation", blockAround (bytes (declaration + "<LumoDraveState a=\"", { 0xc3, 0x41, '"', '/', '>' })) },
        { "a UTF-16 surrogate written as UTF-8", blockAround (bytes (declaration + "<LumoDraveState a=\"", { 0xed, 0xa0, 0x80, '"', '/', '>' })) },
        { "a comment, which we never write", blockAround (declaration + "<LumoDraveState><!-- -->" + mix12 + "</LumoDraveState>") },
        { "more tags than any state of ours",
          blockAround (declaration + "<LumoDraveState>" + mix12 + repeated ("<x/>", 300) + "</LumoDraveState>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumoDraveAudioProcessor processor;
        setMix (processor, 37.5f);
        juce::MemoryBlock before, after;
        processor.getStateInformation (before);

        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());

        processor.getStateInformation (after);
        EXPECT_EQ (mixOf (processor), 37.5f);
        EXPECT_TRUE (after == before);
    }
}

TEST (HostileState, StatesOfOursWithUnknownChildrenAreStillRead)
{
    // The guard leaves room: a state with plenty of children we do not know
    // (a later version's, say), infinities and oddly written numbers load as before.
    struct Case { const char* name; juce::String xml; float mix; };
    const std::vector<Case> cases {
        { "200 unknown children", "<LumoDraveState>" + mix12 + repeated ("<x a=\"1\"/>", 200) + "</LumoDraveState>", 12.5f },
        { "nested a few levels", "<LumoDraveState>" + mix12 + "<a><b><c><d/></c></b></a></LumoDraveState>", 12.5f },
        { "an infinite value is above 100", "<LumoDraveState><PARAM id=\"mix\" value=\"inf\"/></LumoDraveState>", 100.0f },
        { "minus infinity is below 0", "<LumoDraveState><PARAM id=\"mix\" value=\"-inf\"/></LumoDraveState>", 0.0f },
        { "'<' escaped inside a value", "<LumoDraveState><PARAM id=\"mix\" value=\"12.5\" note=\"&lt;!\"/></LumoDraveState>", 12.5f },
        { "two-, three- and four-byte UTF-8", juce::String::fromUTF8 ("<LumoDraveState name=\"\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\">") + mix12 + "</LumoDraveState>", 12.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumoDraveAudioProcessor processor;
        setMix (processor, 37.5f);
        const auto block = blockAround (declaration + c.xml);

        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (mixOf (processor), c.mix);
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto reading = savedState::read (saved);
        EXPECT_TRUE (reading.wellFormed()) << reading.problem;
    }
}

TEST (HostileState, NoDataOrNegativeSizesChangeNothing)
{
    LumoDraveAudioProcessor processor;
    setMix (processor, 37.5f);
    const char bytes[16] = { 0x56, 0x43, 0x32, 0x21, 8, 0, 0, 0 };

    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (bytes, -5);
    processor.setStateInformation (bytes, 0);

    EXPECT_EQ (mixOf (processor), 37.5f);
}
