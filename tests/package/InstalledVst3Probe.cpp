// A host's first look at an installed VST3 bundle, for a system that has
// nothing of the build: load it through our own VST3 host layer, insert it on
// a stereo track, play two beats into it (BeatDips.h) and see the level dip on
// each beat and come back before the next. Exits 0 when it does, 1 with the
// reason when not.
//
//   lumodrave_installed_vst3_probe /usr/lib/vst3/LumoDrave.vst3

#include "BeatDips.h"
#include "PluginInstance.h"
#include "Vst3Module.h"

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
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s BUNDLE.vst3\n", argv[0]);
        return 2;
    }

    std::string whyNot;
    vst3host::HostContext host;
    auto module = vst3host::Vst3Module::load (argv[1], &whyNot);
    if (module == nullptr)
        return fail ("cannot load " + std::string (argv[1]) + ": " + whyNot);
    auto instance = vst3host::PluginInstance::create (*module, host, &whyNot);
    if (instance == nullptr)
        return fail ("no instance: " + whyNot);

    using namespace Steinberg;
    if (instance->setBusArrangements ({ Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo }, { Vst::SpeakerArr::kStereo }) != kResultTrue
        || instance->setupProcessing (sampleRate, blockSize) != kResultOk || instance->start() != kResultOk)
        return fail ("the plug-in refused a stereo track at 48 kHz");

    // The gain it applies to a steady input of 1, sample by sample.
    std::vector<float> gain;
    auto block = instance->makeBlock (blockSize);
    for (auto& channel : block.inputs[0])
        std::fill (channel.begin(), channel.end(), 1.0f);
    for (int start = 0; start < beats * beatLength; start += blockSize)
    {
        const auto quarterNotes = start * tempo / (60.0 * sampleRate);
        if (instance->process (block, vst3host::PluginInstance::Transport { tempo, quarterNotes, true }) != kResultOk)
            return fail ("process() failed");
        gain.insert (gain.end(), block.outputs[0][0].begin(), block.outputs[0][0].end());
    }

    if (! dipsOnEveryBeat (gain))
        return fail ("the level does not dip on every beat and come back");
    std::printf ("%s loads, plays and dips on every beat\n", argv[1]);
    return 0;
}
