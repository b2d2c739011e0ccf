/*
 * Gives the program one loaded copy of the built bundle and makes plug-in instances from it. The
 * module and the host contexts are function-local statics made on first use, and the functions
 * stack: newInstance takes the module and a context, and newInstanceOrThrow and
 * newProcessingInstance start from newInstance. A failure comes back as an empty pointer with its
 * reason in `whyNot`, or as an exception from newInstanceOrThrow.
 */
#include "LoadedBundle.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <stdexcept>

namespace loadedBundle
{
    using namespace Steinberg;

    std::string bundlePath()
    {
        // The build passes the shared object inside it.
        return vst3host::Vst3Module::bundleOfBinary (LUMODRAVE_VST3_BINARY);
    }

    vst3host::HostContext& host (vst3host::HostContext::RunLoopOffer offer)
    {
        using Offer = vst3host::HostContext::RunLoopOffer;
        // The first call makes both contexts, whichever is asked for, so the bare host() call in
        // module() is enough to have the two of them outlive the module.
        static vst3host::HostContext toEveryObject { "LumoDrave test host", Offer::toEveryObject };
        static vst3host::HostContext onlyToViews { "LumoDrave test host", Offer::onlyToViews };
        return offer == Offer::toEveryObject ? toEveryObject : onlyToViews;
    }

    vst3host::Vst3Module* module (std::string* whyNot)
    {
        // The factory keeps the host context it was given last until the module
        // goes, so the contexts are made first and outlive it.
        host();

        // Loading is tried once: after a failure the module stays null and later calls hand out
        // the reason kept here.
        static std::string loadError;
        static const auto loaded = vst3host::Vst3Module::load (bundlePath(), &loadError);

        if (whyNot != nullptr)
            *whyNot = loadError;

        return loaded.get();
    }

    std::unique_ptr<vst3host::PluginInstance> newInstance (std::string* whyNot, vst3host::HostContext::RunLoopOffer offer)
    {
        auto* loaded = module (whyNot);
        if (loaded == nullptr)
            return {};

        return vst3host::PluginInstance::create (*loaded, host (offer), whyNot);
    }

    std::unique_ptr<vst3host::PluginInstance> newInstanceOrThrow()
    {
        std::string whyNot;
        auto instance = newInstance (&whyNot);
        if (instance == nullptr)
            throw std::runtime_error ("no plug-in instance: " + whyNot);
        return instance;
    }

    std::unique_ptr<vst3host::PluginInstance> newProcessingInstance (double sampleRate, int maxBlockSize, std::string* whyNot,
                                                                     vst3host::HostContext::RunLoopOffer offer)
    {
        auto instance = newInstance (whyNot, offer);
        if (instance == nullptr)
            return {};

        // Returning through this also destroys the instance made above, whose destructor undoes
        // the steps already taken.
        const auto fail = [whyNot] (const char* reason)
        {
            if (whyNot != nullptr)
                *whyNot = reason;
            return std::unique_ptr<vst3host::PluginInstance>();
        };

        // Arrangements and setup come before start(), since VST3 settles both while the component
        // is inactive.
        if (instance->setBusArrangements ({ Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo }, { Vst::SpeakerArr::kStereo }) != kResultTrue)
            return fail ("stereo in and out with a stereo side-chain was refused");

        if (instance->setupProcessing (sampleRate, maxBlockSize) != kResultOk)
            return fail ("setupProcessing refused 32-bit processing");

        if (instance->start() != kResultOk)
            return fail ("the component did not activate");

        return instance;
    }
}
