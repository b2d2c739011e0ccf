// Presets are untrusted input. States that the framework's XML reader cannot
// survive (it reads past its buffer on malformed UTF-8, overflows the stack on
// deep nesting, loops forever on recursive entities) must be ignored like any
// unreadable state: nothing changes, nothing crashes, nothing hangs.

#include "helpers/IgnoredLoad.h"
#include "helpers/SavedStateReader.h"
#include "helpers/StateBuilder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace
{
    using stateBuilder::blockAround;
    using stateBuilder::declaration;

    std::string repeated (const std::string& s, int times)
    {
        std::string result;
        result.reserve (s.size() * (size_t) times);
        for (int i = 0; i < times; ++i)
            result += s;
        return result;
    }

    // A text followed by raw bytes, well-formed UTF-8 or not.
    std::string bytes (const std::string& text, std::initializer_list<int> more)
    {
        auto result = text;
        for (auto b : more)
            result += (char) b;
        return result;
    }

    const std::string mix12 = "<PARAM id=\"mix\" value=\"12.5\"/>";

    // Every '<' written as an overlong two-byte UTF-8 sequence, which the
    // framework's decoder turns back into '<'.
    std::string withOverlongAngleBrackets (const std::string& text)
    {
        std::string result;
        for (const auto c : text)
            result += c == '<' ? std::string ("\xc0\xbc") : std::string (1, c);
        return result;
    }

    const std::string recursiveEntities = declaration
        + "<!DOCTYPE LumoDraveState [<!ENTITY a \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        + "<LumoDraveState x=\"&a;\">" + mix12 + "</LumoDraveState>";
}

TEST (HostileState, IsIgnoredAndChangesNothing)
{
    struct Case { const char* name; stateBuilder::Bytes block; };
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
        expectLoadIgnored (c.block, 37.5f);
    }
}

TEST (HostileState, StatesOfOursWithUnknownChildrenAreStillRead)
{
    // The guard leaves room: a state with plenty of children we do not know
    // (a later version's, say) and oddly written numbers load as before.
    // (Values that are no finite number: StateBlockTests.)
    struct Case { const char* name; std::string xml; float mix; };
    const std::vector<Case> cases {
        { "200 unknown children", "<LumoDraveState>" + mix12 + repeated ("<x a=\"1\"/>", 200) + "</LumoDraveState>", 12.5f },
        { "nested a few levels", "<LumoDraveState>" + mix12 + "<a><b><c><d/></c></b></a></LumoDraveState>", 12.5f },
        { "'<' escaped inside a value", "<LumoDraveState><PARAM id=\"mix\" value=\"12.5\" note=\"&lt;!\"/></LumoDraveState>", 12.5f },
        { "two-, three- and four-byte UTF-8", "<LumoDraveState name=\"\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\">" + mix12 + "</LumoDraveState>", 12.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumoDraveAudioProcessor processor;
        setMix (processor, 37.5f);

        load (processor, blockAround (declaration + c.xml));

        EXPECT_EQ (mixOf (processor), c.mix);
        const auto reading = savedState::read (savedBlock (processor));
        EXPECT_TRUE (reading.wellFormed()) << reading.problem;
    }
}
