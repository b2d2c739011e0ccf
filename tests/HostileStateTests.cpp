// Presets are untrusted input. States that the framework's XML reader cannot
// survive (it reads past its buffer on malformed UTF-8, overflows the stack on
// deep nesting, loops forever on recursive entities) must be ignored like any
// unreadable state: nothing changes, nothing crashes, nothing hangs.

#include "helpers/IgnoredLoad.h"
#include "helpers/SavedStateReader.h"
#include "helpers/SlowStates.h"
#include "helpers/StateBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

    // An attribute in the value tree's binary form: "base64:" and the encoded var.
    std::string binaryAttribute (const std::string& name, const juce::var& value)
    {
        juce::MemoryOutputStream stream;
        value.writeToStream (stream);
        return "base64:" + name + "=\"" + stream.getMemoryBlock().toBase64Encoding().toStdString() + "\"";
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
        { "a value named twice, once in the value tree's binary form",
          blockAround (declaration + "<LumoDraveState><PARAM id=\"mix\" " + binaryAttribute ("value", 0.0) + " value=\"30\"/></LumoDraveState>") },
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
        { "mix in the tree's binary form, holding no bytes", "<LumoDraveState><PARAM id=\"mix\" base64:value=\"0.\"/></LumoDraveState>", 0.0f },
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
        EXPECT_EQ (reading.mix, std::optional<float> (c.mix)) << "the saved state says the mix plainly";
    }
}

namespace
{
    // The shortest of a few runs: what the work takes when the shared machine
    // lets it run, which is what the bound below is about.
    template <typename Work>
    double shortestSeconds (Work&& work, int runs = 5)
    {
        auto shortest = std::chrono::steady_clock::duration::max();
        for (int i = 0; i < runs; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            work();
            shortest = std::min (shortest, std::chrono::steady_clock::now() - start);
        }
        return std::chrono::duration<double> (shortest).count();
    }
}

// A preset made to be slow must not freeze the host that loads it (hosts load
// on their UI thread): each is decided in a time proportional to its size,
// within a bound set by what the framework's XML reader alone takes over the
// same bytes, plus what loading a small state of ours takes whatever its size.
// Ratios, so that the bound holds on any machine. What the plug-in does after
// the reader (the value tree built from the XML, the state replaced) costs up
// to about 9 times the reader's own time on the shapes it reads quickest, deep
// nesting and long names; a check that walks the input again for each part of
// it costs thousands of times: a root with 1000 attributes took seconds, and
// 2000 most of a minute.
TEST (HostileState, StatesMadeToBeSlowAreDecidedInTheTimeOfReadingThem)
{
    // The address sanitizer records a stack trace for every allocation, and
    // the value tree allocates for each of its nodes (a listener list each time
    // one is added) where the reader allocates once per name or value: under it
    // deep nesting decides in about 50 times the reader's time, in 9 without.
    // The bound is about the build hosts load; the sanitized one keeps a looser
    // bound that still catches a walk repeated for each part of the input.
#if defined (__SANITIZE_ADDRESS__)
    constexpr double slowestTimesTheReader = 100.0;
#elif defined (__has_feature)
  #if __has_feature (address_sanitizer)
    constexpr double slowestTimesTheReader = 100.0;
  #else
    constexpr double slowestTimesTheReader = 16.0;
  #endif
#else
    constexpr double slowestTimesTheReader = 16.0;
#endif

    const auto ours = stateBuilder::mixBlock ("12.5");
    LumoDraveAudioProcessor reference;
    const auto loadingOurs = shortestSeconds ([&]
    {
        setMix (reference, 37.5f);
        reference.setStateInformation (ours.data(), (int) ours.size());
    });

    for (const auto& slow : slowStates::atTheCap())
    {
        SCOPED_TRACE (slow.name);
        const auto block = stateBuilder::blockAround (slow.text);
        const auto* data = block.data();
        const auto size = (int) block.size();

        const auto reading = shortestSeconds ([&] { juce::AudioProcessor::getXmlFromBinary (data, size); });

        LumoDraveAudioProcessor processor;
        const auto deciding = shortestSeconds ([&]
        {
            setMix (processor, 37.5f);
            processor.setStateInformation (data, size);
        });

        EXPECT_LE (deciding, slowestTimesTheReader * (reading + loadingOurs))
            << "decided in " << deciding * 1.0e3 << " ms; the framework's reader alone takes " << reading * 1.0e3
            << " ms, and a state of ours loads in " << loadingOurs * 1.0e3 << " ms";
        EXPECT_EQ (mixOf (processor) != 37.5f, slow.taken);

        if (! slow.taken)
            expectLoadIgnored (block, 37.5f);
    }
}
