// libFuzzer target: arbitrary bytes as the state string an LV2 host restores
// (the value of the plug-in's StateString key, as the host saved it), on the
// built LV2 bundle through our own LV2 host layer. The client reads the value
// as the framework's base64 text of a processor block ("<count>.<characters>").
// After every input the plug-in must still save a state whose processor block
// is well-formed, unchanged when the block the input carries is one it must
// ignore (or when the input carries none), saying what the block said when it
// is taken; and the audio must stay sane. Any violation aborts.

#include "StateRules.h"
#include "Instance.h"
#include "SavedString.h"
#include "World.h"

#include <lv2/atom/atom.h>

#include <cstdio>
#include <cstdlib>

namespace
{
    constexpr int blockSize = 64;
    const std::string uri = LUMODRAVE_LV2_URI;
    const std::string stateKey = uri + ":StateString";

    std::unique_ptr<lv2host::World> world;
    std::unique_ptr<lv2host::Instance> instance;
    std::vector<std::uint8_t> previousInput;

    [[noreturn]] void violation (const std::string& what)
    {
        std::fprintf (stderr, "\n*** LV2 state fuzzer: %s\n", what.c_str());
        if (auto* file = std::fopen ("previous-input", "wb"))
        {
            std::fwrite (previousInput.data(), 1, previousInput.size(), file);
            std::fclose (file);
            std::fprintf (stderr, "*** the input before this one is in ./previous-input\n");
        }
        std::abort();
    }

    // The processor's block in the state the plug-in saves now.
    juce::MemoryBlock savedBlock()
    {
        const auto turtle = instance->saveState();
        const auto value = lv2host::savedString (turtle, stateKey);
        juce::MemoryBlock block;
        if (! value || ! block.fromBase64Encoding (*value))
            violation ("the plug-in saves no readable state:\n" + turtle);

        const auto reading = savedState::read (block);
        if (! reading.wellFormed())
            violation ("the plug-in saves a malformed processor block: " + reading.problem);
        return block;
    }

    // What the client makes of the value: the block its base64 text holds,
    // when the text says no more bytes than its characters can fill.
    std::optional<juce::MemoryBlock> blockIn (const std::uint8_t* data, size_t size)
    {
        const std::string text (reinterpret_cast<const char*> (data), size);
        const auto dot = text.find ('.');
        const auto digits = text.substr (0, dot == std::string::npos ? 0 : dot);
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of ("0123456789") != std::string::npos)
            return std::nullopt;

        const auto ends = text.find ('\0');
        const auto characters = std::min (ends, text.size()) - dot - 1;
        if (std::stoll (digits) > (long long) characters * 6 / 8)
            return std::nullopt;

        // The client takes the text one byte a character, as plain ASCII (a byte
        // above 127 is no base64 character, and is passed over).
        juce::MemoryBlock block;
        block.fromBase64Encoding (juce::String (juce::CharPointer_ASCII (text.c_str())));
        return block;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, size_t);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::string whyNot;
    world = lv2host::World::load (LUMODRAVE_LV2_BUNDLE, &whyNot);
    if (world != nullptr)
        instance = lv2host::Instance::create (*world, uri, 48000.0, blockSize, lv2host::SideChain::connected, &whyNot);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "cannot run the LV2 bundle: %s\n", whyNot.c_str());
        std::exit (1);
    }

    // libFuzzer ends with exit(): the instance goes before its world.
    std::atexit ([] { instance.reset(); world.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto before = savedBlock();
    const auto mixBefore = savedState::read (before).mix;
    if (! mixBefore)
        violation ("the saved state holds no plain mix value");

    const auto carried = blockIn (data, size);
    const auto expectation = carried ? stateRules::expectLoad (carried->getData(), carried->getSize(), *mixBefore) : stateRules::Expectation {};

    instance->restoreValue (stateKey, std::vector<std::uint8_t> (data, data + size), LV2_ATOM__String);

    const auto after = savedBlock();
    const auto mix = savedState::read (after).mix;

    if (! expectation.accepted && ! expectation.eitherWay && after != before)
        violation ("a state that must be ignored changed the processor's state");
    if (expectation.accepted && expectation.mix && (! mix || std::abs (*mix - *expectation.mix) > stateRules::mixTolerance))
        violation ("mix became " + (mix ? std::to_string (*mix) : std::string ("unreadable")) + " where the state says "
                   + std::to_string (*expectation.mix));

    // The audio stays sane with whatever was loaded.
    auto block = instance->makeBlock (blockSize);
    for (auto& channel : block.inputs)
        std::fill (channel.begin(), channel.end(), 1.0f);
    if (! instance->run (block, { lv2host::rollingFromTheStart (120.0f) }))
        violation ("the host could not run the plug-in");
    for (const auto& channel : block.outputs)
        for (const auto sample : channel)
            if (! (sample >= 0.0f && sample <= 1.0f))
                violation ("output sample " + std::to_string (sample) + " after this state");

    previousInput.assign (data, data + size);
    return 0;
}
