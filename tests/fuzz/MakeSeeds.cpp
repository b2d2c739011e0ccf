// Writes the fuzzers' seed corpora from states the built bundle really saves:
// the component's stream (vst3/) and the processor's block inside it
// (processor/), for a fresh instance and with mix at 0, 37.5 and 100, each
// with the bypass off and on (the processor's block is the same for both).
// Then the states made to be slow, each as large as the plug-in reads, so that
// fuzzing starts from inputs of that size ("slow-..."; in vst3/ inside the
// layers the client puts around a block). The LV2 corpus (lv2/) has each
// processor block as the state string an LV2 host keeps.
//
//   lumodrave_fuzz_seeds tests/fuzz/corpus

#include "ComponentStateReading.h"
#include "LoadedBundle.h"
#include "../helpers/SlowStates.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace
{
    using hostVisible::bypassId;
    using hostVisible::mixId;

    // The value an LV2 host keeps for the plug-in's state: the framework's
    // base64 text of the processor's block, with its zero.
    std::vector<std::uint8_t> lv2StateString (const std::vector<std::uint8_t>& block)
    {
        const auto text = juce::MemoryBlock (block.data(), block.size()).toBase64Encoding().toStdString();
        std::vector<std::uint8_t> bytes (text.begin(), text.end());
        bytes.push_back (0);
        return bytes;
    }

    bool write (const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream out (path, std::ios::binary);
        out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
        std::printf ("%s (%zu bytes)\n", path.c_str(), bytes.size());
        return out.good();
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder, holding processor/ and vst3/>\n", argv[0]);
        return 2;
    }

    const std::string folder = argv[1];
    struct Seed { const char* name; std::optional<double> mix; };

    for (const auto& seed : { Seed { "fresh", std::nullopt }, Seed { "mix-0", 0.0 }, Seed { "mix-37.5", 37.5 }, Seed { "mix-100", 100.0 } })
    {
        for (const auto bypass : { false, true })
        {
            std::string whyNot;
            auto instance = loadedBundle::newProcessingInstance (48000.0, 64, &whyNot);
            if (instance == nullptr)
            {
                std::fprintf (stderr, "cannot load the bundle: %s\n", whyNot.c_str());
                return 1;
            }

            // Set the way a host's automation reaches it: in a processed block.
            std::vector<vst3host::PluginInstance::ParameterChange> changes;
            if (seed.mix)
                changes.push_back ({ mixId, *seed.mix / 100.0 });
            if (bypass)
                changes.push_back ({ bypassId, 1.0 });
            auto block = instance->makeBlock (64);
            instance->process (block, std::nullopt, changes);

            const auto stream = instance->saveState();
            const auto saved = componentState::readSaved (stream);
            if (! saved.problem.empty())
            {
                std::fprintf (stderr, "the bundle saved a stream we cannot read: %s\n", saved.problem.c_str());
                return 1;
            }

            const std::string name = seed.name;
            if (! write (folder + "/vst3/" + name + (bypass ? "-bypassed" : ""), stream)
                || (! bypass && ! write (folder + "/processor/" + name, saved.processorBlock))
                || (! bypass && ! write (folder + "/lv2/" + name, lv2StateString (saved.processorBlock))))
                return 1;
        }
    }

    for (const auto& slow : slowStates::atTheCap())
    {
        auto name = "slow-" + slow.name;
        std::replace (name.begin(), name.end(), ' ', '-');
        name.erase (std::remove (name.begin(), name.end(), ','), name.end());
        const auto block = stateBuilder::blockAround (slow.text);
        const auto stream = stateBuilder::bank (stateBuilder::middleLayer (block, stateBuilder::privateData (false)), false);

        if (! write (folder + "/processor/" + name, block) || ! write (folder + "/vst3/" + name, stream)
            || ! write (folder + "/lv2/" + name, lv2StateString (block)))
            return 1;
    }

    return 0;
}
