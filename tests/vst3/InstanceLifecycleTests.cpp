#include "LoadedBundle.h"
#include "helpers/StateBuilder.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <pluginterfaces/gui/iplugview.h>

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__ ((weak));

// Hosts make and drop instances all session long (scanning, duplicating tracks,
// undo), open and close the window, and keep many instances at once. Through
// the bundle as a host sees it, hundreds of instances and views must come and
// go without leaving anything behind: the heap (shared with the plug-in's code
// in this process) must not grow with their number.
namespace
{
    using namespace Steinberg;

    size_t heapInUse()
    {
        if (__sanitizer_get_current_allocated_bytes != nullptr)
            return __sanitizer_get_current_allocated_bytes();
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }

    // One visit of a host: an instance, sometimes processing, sometimes with its
    // view made and released, sometimes restoring a state, then gone.
    void visit (int round)
    {
        std::string whyNot;
        auto instance = round % 2 == 0 ? loadedBundle::newProcessingInstance (48000.0, 256, &whyNot)
                                       : loadedBundle::newInstance (&whyNot);
        ASSERT_NE (instance, nullptr) << whyNot;

        if (round % 3 == 0)
            instance->restoreState (stateBuilder::savedStream ("37.5", round % 2 == 0));

        if (round % 2 == 0)
        {
            auto block = instance->makeBlock (256);
            for (int b = 0; b < 4; ++b)
                instance->process (block, vst3host::PluginInstance::Transport { 120.0, b * 256.0 / 24000.0, true });
        }

        if (round % 4 < 2)
        {
            auto view = owned (instance->controller().createView (Vst::ViewType::kEditor));
            ASSERT_NE (view, nullptr);
            loadedBundle::host().runPending();
        }

        loadedBundle::host().runPending();
    }
}

TEST (InstanceLifecycle, HundredsOfInstancesAndViewsLeaveNothingBehind)
{
    // The plug-in's framework warms its caches the first times round.
    for (int round = 0; round < 24; ++round)
        visit (round);
    const auto before = heapInUse();

    constexpr int rounds = 240;
    for (int round = 0; round < rounds; ++round)
        visit (round);
    const auto after = heapInUse();

    // Any instance, controller or editor left behind is kilobytes; 240 of them
    // go far beyond this allowance for allocator noise.
    constexpr long long allowance = 64 * 1024;
    EXPECT_LT ((long long) after - (long long) before, allowance)
        << "heap grew from " << before << " to " << after << " bytes over " << rounds << " instances";
    EXPECT_EQ (loadedBundle::host().numEventHandlers(), 0u) << "nothing stays registered with the host's run loop";
}

TEST (InstanceLifecycle, ManyInstancesAtOnceComeAndGoInAnyOrder)
{
    std::vector<std::unique_ptr<vst3host::PluginInstance>> instances;
    for (int i = 0; i < 16; ++i)
    {
        std::string whyNot;
        instances.push_back (loadedBundle::newProcessingInstance (48000.0, 128, &whyNot));
        ASSERT_NE (instances.back(), nullptr) << whyNot;
    }

    // Each processes and keeps its own state: instance i was given mix i * 5.
    for (size_t i = 0; i < instances.size(); ++i)
    {
        auto block = instances[i]->makeBlock (128);
        instances[i]->process (block, std::nullopt, { { hostVisible::mixId, (double) i * 0.05 } });
    }

    for (size_t i = 0; i < instances.size(); ++i)
        EXPECT_EQ (instances[i]->saveState(), stateBuilder::savedStream (std::to_string (i * 5) + ".0", false)) << "instance " << i;

    // Gone from the middle, then the ends, while the others keep running.
    for (const auto index : { 7, 3, 12, 0, 15 })
        instances[(size_t) index].reset();

    for (auto& instance : instances)
    {
        if (instance == nullptr)
            continue;
        auto block = instance->makeBlock (128);
        EXPECT_EQ (instance->process (block, vst3host::PluginInstance::Transport { 120.0, 1.0, true }), kResultOk);
    }

    instances.clear();
    loadedBundle::host().runPending();
    EXPECT_EQ (loadedBundle::host().numEventHandlers(), 0u);
}
