// libFuzzer target: arbitrary bytes as the component state a host restores
// (the component's setState, then the controller's setComponentState), on the
// built bundle through our own host layer, as a preset file reaches it. After
// every input the component must still save a well-formed stream, the processor's
// part of it must be unchanged when the block that reached the processor is one
// it must ignore and must say what the block said when it is taken, the bypass
// must follow the private data, and the audio must stay sane. Any violation aborts.
//
// A stream the guarded client refuses (a damaged bank, a private-data tail that
// does not fit) must change nothing at all. Built against a JUCE tree without
// those guards, streams that reach the faults of its readers (lengths and counts
// that JUCE 8.0.6's client and the SDK's bank reader trust) are passed over
// instead: they crash or exhaust memory before any code of ours runs.

#include "ComponentStateReading.h"
#include "StateRules.h"
#include "LoadedBundle.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    using namespace Steinberg;

    using hostVisible::bypassId;
    using hostVisible::mixId;
    constexpr int blockSize = 64;

    std::unique_ptr<vst3host::PluginInstance> instance;

    // The instance lives from input to input, so the input before the one that
    // fails may be what set the trap: it is written beside the crash file.
    componentState::Bytes previousInput;

    [[noreturn]] void violation (const std::string& what)
    {
        std::fprintf (stderr, "\n*** component state fuzzer: %s\n", what.c_str());
        if (auto* file = std::fopen ("previous-input", "wb"))
        {
            std::fwrite (previousInput.data(), 1, previousInput.size(), file);
            std::fclose (file);
            std::fprintf (stderr, "*** the input before this one is in ./previous-input\n");
        }
        std::abort();
    }

    componentState::Saved saveAndRead()
    {
        auto saved = componentState::readSaved (instance->saveState());
        if (! saved.problem.empty())
            violation ("the component saves a malformed stream: " + saved.problem);

        const auto block = savedState::read (saved.processorBlock.data(), saved.processorBlock.size());
        if (! block.wellFormed())
            violation ("the component saves a malformed processor block: " + block.problem);

        if (saved.bypassFlag != saved.bypassPrivate || saved.bypassFlag != (instance->parameterValue (bypassId) >= 0.5))
            violation ("the saved bypass flag, the private data and the bypass parameter disagree");

        // The state says the value the host sees.
        const auto mixSeen = instance->parameterValue (mixId) * 100.0;
        if (block.mix && std::abs (*block.mix - mixSeen) > stateRules::mixTolerance)
            violation ("the saved mix " + std::to_string (*block.mix) + " is not the parameter's " + std::to_string (mixSeen)
                       + "\n  saved: " + std::string (saved.processorBlock.begin() + 8, saved.processorBlock.end() - 1));

        return saved;
    }

    // The XML text of a processor block, for a report.
    std::string textOf (const componentState::Bytes& block)
    {
        return block.size() > 9 ? std::string (block.begin() + 8, block.end() - 1) : std::string {};
    }

    std::optional<float> mixIn (const componentState::Bytes& block)
    {
        return savedState::read (block.data(), block.size()).mix;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, size_t);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::string whyNot;
    instance = loadedBundle::newProcessingInstance (48000.0, blockSize, &whyNot);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "cannot load the bundle: %s\n", whyNot.c_str());
        std::exit (1);
    }

    // libFuzzer ends with exit(): the instance goes before the module it came from.
    std::atexit ([] { instance.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const componentState::Bytes stream (data, data + size);
    const auto reading = componentState::readAsTheClientDoes (stream, builtWithStateGuards);
    if (! reading.frameworkFault.empty())
        return -1;  // not kept in the corpus either

    loadedBundle::host().runPending();
    const auto before = saveAndRead();
    const auto mixBefore = mixIn (before.processorBlock);
    if (! mixBefore)
        violation ("the saved state holds no plain mix value");

    const auto processorBlock = reading.processorBlock;
    const auto expectation = processorBlock.empty() ? stateRules::Expectation {}
                                                    : stateRules::expectLoad (processorBlock.data(), processorBlock.size(), *mixBefore);
    instance->restoreState (stream);

    const auto after = saveAndRead();
    const auto mix = mixIn (after.processorBlock);

    if (reading.ignored && (after.processorBlock != before.processorBlock || after.bypassFlag != before.bypassFlag))
        violation ("a stream the client must refuse changed the state");
    if (! expectation.accepted && ! expectation.eitherWay && after.processorBlock != before.processorBlock)
        violation ("a processor block that must be ignored changed the processor's state");
    if (expectation.accepted && expectation.mix && (! mix || std::abs (*mix - *expectation.mix) > stateRules::mixTolerance))
        violation ("mix became " + (mix ? std::to_string (*mix) : std::string ("unreadable")) + " where the stream says "
                   + std::to_string (*expectation.mix) + "\n  before: " + textOf (before.processorBlock)
                   + "\n  after:  " + textOf (after.processorBlock));
    if (! reading.bypassUnknown && after.bypassFlag != reading.bypass.value_or (before.bypassFlag))
        violation ("the bypass does not follow the stream's private data");

    // The audio stays sane with whatever was loaded.
    auto block = instance->makeBlock (blockSize);
    for (auto& bus : block.inputs)
        for (auto& channel : bus)
            std::fill (channel.begin(), channel.end(), 1.0f);
    instance->process (block, vst3host::PluginInstance::Transport { 120.0, 0.0, true });
    for (const auto& channel : block.outputs.front())
        for (const auto sample : channel)
            if (! (sample >= 0.0f && sample <= 1.0f))
                violation ("output sample " + std::to_string (sample) + " after this stream");

    previousInput = stream;
    return 0;
}
