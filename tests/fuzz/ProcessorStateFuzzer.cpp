// libFuzzer target: arbitrary bytes into setStateInformation of a live processor,
// as an untrusted preset reaches it. After every input the processor must still
// save a well-formed state that loads back to the same thing, a rejected input
// must have changed nothing, an accepted one must have set what it says, and
// the audio must stay sane. Any violation aborts, so libFuzzer keeps the input.

#include "StateRules.h"
#include "../helpers/AssertionWatch.h"
#include "../helpers/FakePlayHead.h"
#include "../helpers/MessagePump.h"
#include "../helpers/ProcessorAccess.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    struct Fixture
    {
        juce::ScopedJuceInitialiser_GUI framework;
        LumoDraveAudioProcessor processor;
        FakePlayHead playHead;
        juce::AudioBuffer<float> buffer { 2, 64 };
        juce::MidiBuffer midi;

        Fixture()
        {
            playHead.set (120.0, 0.0, true);
            processor.setPlayHead (&playHead);
            processor.setRateAndBufferSizeDetails (48000.0, 64);
            processor.prepareToPlay (48000.0, 64);
        }
    };

    Fixture* fixture = nullptr;

    [[noreturn]] void violation (const std::string& what)
    {
        std::fprintf (stderr, "\n*** state fuzzer: %s\n", what.c_str());
        std::abort();
    }

    // The XML text of a saved block, for a report.
    std::string textOf (const juce::MemoryBlock& block)
    {
        return block.getSize() > 9 ? std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9) : std::string {};
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, size_t);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // libFuzzer ends with exit(); the processor and the framework go first, so
    // that the framework's leak detector sees them gone.
    installAssertionWatch();
    fixture = new Fixture();
    std::atexit ([] { delete fixture; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return -1;

    auto& processor = fixture->processor;
    dispatchPendingMessages();  // what a host's message loop would have delivered meanwhile
    const auto before = savedBlock (processor);
    const auto mixBefore = mixOf (processor);
    const auto expectation = stateRules::expectLoad (data, size, mixBefore);

    processor.setStateInformation (data, (int) size);

    const auto after = savedBlock (processor);
    const auto mix = mixOf (processor);
    const auto reading = savedState::read (after);

    if (! reading.wellFormed())
        violation ("after this input the processor saves a malformed state: " + reading.problem);
    if (! std::isfinite (mix) || mix < 0.0f || mix > 100.0f)
        violation ("mix is " + std::to_string (mix) + " after this input");
    // The text may be the number as written ("37.6") where the parameter holds
    // the float its step lands on; no further apart than that.
    if (reading.mix && std::abs (*reading.mix - mix) > 1.0e-4f)
        violation ("the saved mix " + std::to_string (*reading.mix) + " is not the parameter's " + std::to_string (mix)
                   + "\n  saved: " + textOf (after) + "\n  before: " + textOf (before));

    if (! expectation.accepted && ! expectation.eitherWay && (after != before || mix != mixBefore))
        violation ("a rejected input changed the state");
    if (expectation.accepted && expectation.mix && std::abs (mix - *expectation.mix) > stateRules::mixTolerance)
        violation ("mix became " + std::to_string (mix) + " where the input says " + std::to_string (*expectation.mix));

    // What it saves now must load back to the same thing elsewhere.
    LumoDraveAudioProcessor fresh;
    fresh.setStateInformation (after.getData(), (int) after.getSize());
    if (const auto again = savedBlock (fresh); mixOf (fresh) != mix || again != after)
        violation ("the state saved after this input does not load back to the same state:\n  saved:    "
                   + textOf (after) + "\n  reloaded: " + textOf (again));

    // And the audio stays sane with whatever was loaded.
    auto& buffer = fixture->buffer;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, buffer.getNumSamples());
    processor.processBlock (buffer, fixture->midi);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (const auto gain = buffer.getSample (0, i); ! (gain >= 0.0f && gain <= 1.0f))
            violation ("gain " + std::to_string (gain) + " after this input");

    return 0;
}
