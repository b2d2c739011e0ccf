#pragma once

#include "AudioBlock.h"
#include "ByteStream.h"
#include "HostContext.h"
#include "ParameterChanges.h"
#include "Vst3Module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vst3host
{
    // One plug-in instance as a host inserts it: the component of the module's
    // first audio effect class and its edit controller, both initialised with the
    // host context, connected to each other, the buses the plug-in marks as
    // active by default switched on, and the controller synchronised with the
    // component's state. Destroying the instance stops processing, deactivates,
    // disconnects and terminates both, in the order hosts use.
    class PluginInstance final
    {
    public:
        static std::unique_ptr<PluginInstance> create (Vst3Module&, HostContext&, std::string* whyNot = nullptr);
        ~PluginInstance();

        Steinberg::Vst::IComponent& component() const noexcept { return *componentPtr; }
        Steinberg::Vst::IAudioProcessor& processor() const noexcept { return *processorPtr; }
        Steinberg::Vst::IEditController& controller() const noexcept { return *controllerPtr; }

        // Set-up, while inactive.
        Steinberg::tresult setBusArrangements (std::vector<Steinberg::Vst::SpeakerArrangement> inputs,
                                               std::vector<Steinberg::Vst::SpeakerArrangement> outputs);
        Steinberg::tresult activateAudioBus (Steinberg::Vst::BusDirection, Steinberg::int32 index, bool active);
        Steinberg::tresult setupProcessing (double sampleRate, Steinberg::int32 maxBlockSize,
                                            Steinberg::int32 sampleSize = Steinberg::Vst::kSample32,
                                            Steinberg::int32 processMode = Steinberg::Vst::kRealtime);

        // setActive and setProcessing, on and off.
        Steinberg::tresult start();
        void stop();

        // Buffers for every audio bus, sized by the current arrangements.
        AudioBlock makeBlock (int numSamples) const;

        // What the host's transport says for a block. A field left empty is not
        // reported (its valid flag stays clear).
        struct Transport
        {
            std::optional<double> tempo;         // beats per minute
            std::optional<double> quarterNotes;  // position of the block's first sample
            bool playing = false;
        };

        struct ParameterChange
        {
            Steinberg::Vst::ParamID id;
            Steinberg::Vst::ParamValue value;  // normalised, 0..1
            Steinberg::int32 sampleOffset = 0;
        };

        // One call of process(). Without a transport the block carries no
        // process context at all. A block longer than the largest announced to
        // setupProcessing is refused without calling the plug-in. What the plug-in reports back as parameter
        // changes lands in `outputChanges` when given.
        Steinberg::tresult process (AudioBlock& block,
                                    const std::optional<Transport>& transport,
                                    const std::vector<ParameterChange>& changes = {},
                                    ParameterChanges* outputChanges = nullptr);

        // Called right before and right after the plug-in's own process() on
        // the thread that calls process(), with everything of the host's set up:
        // what happens between the two is the plug-in's doing. Empty: nothing.
        std::function<void()> beforePluginProcess, afterPluginProcess;

        // The component's state as the host stores it.
        std::vector<std::uint8_t> saveState();

        // Hands stored bytes to the component's setState and then, as hosts do,
        // the same bytes to the controller's setComponentState. Returns what the
        // component answered.
        Steinberg::tresult restoreState (const std::vector<std::uint8_t>& bytes,
                                         ByteStream::SizeQuery = ByteStream::SizeQuery::offered);

        // The controller's normalised value of a parameter.
        Steinberg::Vst::ParamValue parameterValue (Steinberg::Vst::ParamID id) const;

    private:
        PluginInstance() = default;

        std::vector<int> channelCounts (Steinberg::Vst::BusDirection) const;

        Steinberg::IPtr<Steinberg::Vst::IComponent> componentPtr;
        Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processorPtr;
        Steinberg::IPtr<Steinberg::Vst::IEditController> controllerPtr;
        Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;

        double sampleRate = 44100.0;
        Steinberg::int32 maxSamplesPerBlock = 0;
        Steinberg::int32 sampleSize = Steinberg::Vst::kSample32;
        Steinberg::int32 processMode = Steinberg::Vst::kRealtime;
        Steinberg::Vst::TSamples samplePosition = 0;
        bool componentInitialised = false, controllerInitialised = false, active = false, processing = false;

        PluginInstance (const PluginInstance&) = delete;
        PluginInstance& operator= (const PluginInstance&) = delete;
    };
}
