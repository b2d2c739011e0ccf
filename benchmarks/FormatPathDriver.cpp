// The plug-in's own call per block as each format's host makes it, for
// valgrind's callgrind: the VST3 component's process() through our VST3 host
// layer, the LV2 plug-in's run() through our LV2 host layer. Four beats at 120
// bpm, 48 kHz, stereo 512-frame blocks, Mix 100, the transport rolling: the
// VST3 host hands the position with every block, the LV2 host sends one
// time:Position at the start and none after, as hosts do. Only the plug-in's
// call is counted (the collection is switched on around it, nothing of the
// host's work is in the figure), so run with --collect-atstart=no. Prints the
// frames processed.
//
//   valgrind --tool=callgrind --collect-atstart=no lumodrave_format_instructions vst3|lv2

#include "Instance.h"
#include "PluginInstance.h"
#include "Vst3Module.h"
#include "World.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
    constexpr double sampleRate = 48000.0, tempo = 120.0;
    constexpr int blockSize = 512;
    constexpr int blocks = (int) (4 * 60.0 / tempo * sampleRate) / blockSize;

    void countAround (std::function<void()>& before, std::function<void()>& after)
    {
        before = [] { CALLGRIND_TOGGLE_COLLECT; };
        after = [] { CALLGRIND_TOGGLE_COLLECT; };
    }

    int vst3()
    {
        std::string whyNot;
        vst3host::HostContext host;
        auto module = vst3host::Vst3Module::load (LUMODRAVE_VST3_BUNDLE, &whyNot);
        auto instance = module != nullptr ? vst3host::PluginInstance::create (*module, host, &whyNot) : nullptr;
        if (instance == nullptr
            || instance->setBusArrangements ({ Steinberg::Vst::SpeakerArr::kStereo, Steinberg::Vst::SpeakerArr::kStereo },
                                             { Steinberg::Vst::SpeakerArr::kStereo }) != Steinberg::kResultTrue
            || instance->setupProcessing (sampleRate, blockSize) != Steinberg::kResultOk || instance->start() != Steinberg::kResultOk)
        {
            std::fprintf (stderr, "no VST3 instance: %s\n", whyNot.c_str());
            return 1;
        }

        auto block = instance->makeBlock (blockSize);
        for (auto& channel : block.inputs[0])
            std::fill (channel.begin(), channel.end(), 0.5f);

        countAround (instance->beforePluginProcess, instance->afterPluginProcess);
        for (int b = 0; b < blocks; ++b)
            instance->process (block, vst3host::PluginInstance::Transport { tempo, b * blockSize * tempo / (60.0 * sampleRate), true });
        instance->beforePluginProcess = instance->afterPluginProcess = nullptr;

        std::printf ("%d\n", blocks * blockSize);
        return 0;
    }

    int lv2()
    {
        std::string whyNot;
        auto world = lv2host::World::load (LUMODRAVE_LV2_BUNDLE, &whyNot);
        auto instance = world != nullptr ? lv2host::Instance::create (*world, LUMODRAVE_LV2_URI, sampleRate, blockSize,
                                                                      lv2host::SideChain::connected, &whyNot)
                                         : nullptr;
        if (instance == nullptr)
        {
            std::fprintf (stderr, "no LV2 instance: %s\n", whyNot.c_str());
            return 1;
        }

        auto block = instance->makeBlock (blockSize);
        for (auto& channel : block.inputs)
            std::fill (channel.begin(), channel.end(), 0.5f);

        const auto start = lv2host::rollingFromTheStart ((float) tempo);

        countAround (instance->beforePluginRun, instance->afterPluginRun);
        for (int b = 0; b < blocks; ++b)
            instance->run (block, b == 0 ? std::vector<lv2host::Event> { start } : std::vector<lv2host::Event> {});
        instance->beforePluginRun = instance->afterPluginRun = nullptr;

        std::printf ("%d\n", blocks * blockSize);
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc == 2 && std::strcmp (argv[1], "vst3") == 0)
        return vst3();
    if (argc == 2 && std::strcmp (argv[1], "lv2") == 0)
        return lv2();

    std::fprintf (stderr, "usage: %s vst3|lv2\n", argv[0]);
    return 2;
}
