// The LV2 counterpart of InstalledVst3Probe.cpp: load an installed LV2 bundle
// through our own LV2 host layer (on the system's lilv), play two beats into
// it (BeatDips.h) with one time:Position at the start, as hosts send it, and
// see the level dip on each beat. Exits 0 when it does, 1 with the reason when not.
//
//   lumodrave_installed_lv2_probe /usr/lib/lv2/LumoDrave.lv2 URI

#include "BeatDips.h"
#include "Instance.h"
#include "World.h"

#include <cstdio>
#include <string>

namespace
{
    using namespace installed;
    constexpr int blockSize = 512;

    int fail (const std::string& why)
    {
        std::fprintf (stderr, "FAILED: %s\n", why.c_str());
        return 1;
    }
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s BUNDLE.lv2 URI\n", argv[0]);
        return 2;
    }

    std::string whyNot;
    auto world = lv2host::World::load (argv[1], &whyNot);
    if (world == nullptr)
        return fail ("cannot load " + std::string (argv[1]) + ": " + whyNot);
    auto instance = lv2host::Instance::create (*world, argv[2], sampleRate, blockSize, lv2host::SideChain::connected, &whyNot);
    if (instance == nullptr)
        return fail ("no instance: " + whyNot);

    const auto rolling = lv2host::rollingFromTheStart ((float) tempo);

    // The gain it applies to a steady input of 1 on the main channels.
    std::vector<float> gain;
    auto block = instance->makeBlock (blockSize);
    for (int channel = 0; channel < instance->numAudioInputs(); ++channel)
        std::fill (block.inputs[(size_t) channel].begin(), block.inputs[(size_t) channel].end(),
                   instance->isSideChainInput (channel) ? 0.0f : 1.0f);
    for (int first = 0; first < beats * beatLength; first += blockSize)
    {
        if (! instance->run (block, first == 0 ? std::vector<lv2host::Event> { rolling } : std::vector<lv2host::Event> {}))
            return fail ("run() failed");
        gain.insert (gain.end(), block.outputs[0].begin(), block.outputs[0].end());
    }

    if (! dipsOnEveryBeat (gain))
        return fail ("the level does not dip on every beat and come back");
    std::printf ("%s loads, plays and dips on every beat\n", argv[1]);
    return 0;
}
