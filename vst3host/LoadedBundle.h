#pragma once

#include "PluginInstance.h"

#include <memory>
#include <string>

// The built bundle, loaded once per program through our own host layer, and
// the host contexts instances get. The tests, the fuzzers and their seed
// writer run on one thread, which the plug-in takes as its message thread.
namespace loadedBundle
{
    // The bundle folder, as a host would be pointed at it.
    std::string bundlePath();

    // The module, or nothing with the reason in `whyNot`.
    vst3host::Vst3Module* module (std::string* whyNot = nullptr);

    // The host context every instance gets: one that lends its run loop to
    // every object it makes, or one that lends it only to an editor's view (the
    // plug-in then runs its messages on a thread of its own).
    vst3host::HostContext& host (vst3host::HostContext::RunLoopOffer = vst3host::HostContext::RunLoopOffer::toEveryObject);

    // A fresh instance of the plug-in (component and controller connected).
    std::unique_ptr<vst3host::PluginInstance> newInstance (std::string* whyNot = nullptr,
                                                           vst3host::HostContext::RunLoopOffer = vst3host::HostContext::RunLoopOffer::toEveryObject);

    // The same for a test that cannot go on without one: when there is none,
    // an exception that says why (which fails the test).
    std::unique_ptr<vst3host::PluginInstance> newInstanceOrThrow();

    // A fresh instance set up for processing: stereo in and out, side-chain
    // inactive, 32-bit samples, active and processing.
    std::unique_ptr<vst3host::PluginInstance> newProcessingInstance (double sampleRate, int maxBlockSize, std::string* whyNot = nullptr,
                                                                     vst3host::HostContext::RunLoopOffer = vst3host::HostContext::RunLoopOffer::toEveryObject);
}

// The framework version the bundle was built with, as 0xMMmmpp, for the few
// host-visible values that depend on it.
constexpr int builtWithJuce = LUMODRAVE_JUCE_VERSION_HEX;
constexpr bool builtWithJuce806 = builtWithJuce == 0x080006;

// Whether the framework's client in the bundle refuses state streams whose size
// fields claim more than the stream holds (patches/juce/). Without it, JUCE
// 8.0.6's client lets such a stream crash the host.
constexpr bool builtWithStateGuards = LUMODRAVE_JUCE_STATE_GUARDED != 0;

// Whether the framework in the bundle lets its threads sleep until there is work
// (patches/juce/). Without, JUCE 8.0.6's message thread polls every millisecond
// while no host loop carries its messages, and its timer thread wakes ten times a second.
constexpr bool builtWithIdleWait = LUMODRAVE_JUCE_IDLE_GUARDED != 0;

// Whether the framework in the bundle keeps the X errors of its own display
// from the host's handler (patches/juce/).
constexpr bool builtWithX11ErrorGuard = LUMODRAVE_JUCE_X11_GUARDED != 0;
