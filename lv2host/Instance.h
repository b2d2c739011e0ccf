#pragma once

#include "AudioBlock.h"
#include "Events.h"
#include "Sequences.h"
#include "World.h"

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv2host
{
    // Whether the host hands the plug-in buffers for its side-chain inputs, or
    // leaves those optional ports unconnected (a null pointer), as a host does
    // for a track with nothing routed to them.
    enum class SideChain
    {
        connected,
        unconnected
    };

    // How the host states the largest block it will run, in the options: as
    // the buf-size extension says (an atom:Int of four bytes), as Audacity 3.2
    // does (an atom:Int of eight bytes, its size_t), as an atom:Double, or with
    // no value at all (a null pointer). `stated` is the length given, when it
    // is not the instance's real largest block. A host may also list, before
    // it, an option the plug-in does not know that has no value.
    struct MaxBlockLengthOption
    {
        enum class Form
        {
            int32,
            int64,
            float64,
            noValue
        };

        Form form = Form::int32;
        std::optional<double> stated;
        bool afterAnOptionWithoutValue = false;
    };

    // One plug-in instance as a host runs it: instantiated with the features
    // and options a host gives (urid:map and urid:unmap, options with the block
    // lengths, the atom sequence size and the sample rate, and the promise of
    // bounded block lengths), every port connected, and activated. Destroying
    // it deactivates it and frees it, which calls the plug-in's cleanup.
    class Instance final
    {
    public:
        // Gives nothing, and the reason in `whyNot`, when the world has no such
        // plug-in, the plug-in requires a feature this host does not give, it
        // has a kind of port this host does not know, or its instantiate fails.
        static std::unique_ptr<Instance> create (World&, const std::string& uri,
                                                 double sampleRate, int maxBlockSize,
                                                 SideChain = SideChain::connected,
                                                 std::string* whyNot = nullptr,
                                                 MaxBlockLengthOption = {});
        ~Instance();

        // Buffers for every audio port, main and side-chain, in port order.
        AudioBlock makeBlock (int numSamples) const;

        int numAudioInputs() const noexcept { return static_cast<int> (audioInputs.size()); }
        int numAudioOutputs() const noexcept { return static_cast<int> (audioOutputs.size()); }

        // Whether an input channel of the block belongs to the side-chain (the
        // port says lv2:isSideChain, or lies in a port group other than the
        // plug-in's main input).
        bool isSideChainInput (int channel) const;

        // One call of the plug-in's run() over the block, with the events on its
        // control input in frame order. Refused, without calling the plug-in,
        // when the block is longer than the largest announced at creation, its
        // channels do not match the ports, or the events do not fit the atom
        // buffer (or there are events and no control input to carry them).
        bool run (AudioBlock& block, const std::vector<Event>& events = {});

        // The patch:Set objects the plug-in wrote to its control output in the
        // last run: the parameters that changed other than through the host.
        const std::vector<ParameterSet>& parameterSetsSent() const noexcept { return sent; }

        // Called right before and right after the plug-in's own run(), with
        // every buffer wired and every input event written: what happens
        // between the two is the plug-in's doing. Empty: nothing.
        std::function<void()> beforePluginRun, afterPluginRun;

        // The lv2:enabled control (on by default; off asks the plug-in to pass
        // the audio through) and the lv2:freeWheeling one (off by default).
        void setEnabled (bool);
        void setFreeWheeling (bool);

        // What the plug-in last wrote to its lv2:latency port, in frames.
        float latency() const noexcept;

        // The plug-in's state as a host saves it (portable plain data, no
        // files), as Turtle text. Empty when lilv could not make it.
        std::string saveState();

        // Gives the plug-in a state saved by saveState(), through lilv. False,
        // without calling the plug-in, when the text names no state (no
        // pset:Preset subject) or a state of another plug-in. The plug-in's own
        // answer does not come back through lilv.
        bool restoreState (const std::string& turtle);

        // Calls the plug-in's own state restore() with one value: exactly these
        // bytes, of this type, for this key, and nothing for any other key.
        // The bytes are copied into a buffer of exactly their size, so that a
        // read past them is caught by the address sanitizer. Returns the
        // plug-in's answer (LV2_STATE_ERR_UNKNOWN when it has no state interface).
        LV2_State_Status restoreValue (const std::string& key,
                                       const std::vector<std::uint8_t>& bytes,
                                       const std::string& type);

        const LilvPlugin* lilvPlugin() const noexcept { return plugin; }
        LilvInstance* lilvInstance() const noexcept { return instance; }

    private:
        Instance (World&, const LilvPlugin*, double sampleRate, int maxBlockSize, SideChain, MaxBlockLengthOption);

        bool instantiate (std::string* whyNot);

        struct AudioInput
        {
            std::uint32_t index;
            bool sideChain;
        };

        struct AtomPort
        {
            std::uint32_t index;
            bool input;
            AtomBuffer buffer;
        };

        static constexpr std::uint32_t noPort = UINT32_MAX;

        World& world;
        const LilvPlugin* plugin;
        LilvInstance* instance = nullptr;
        bool active = false;
        const SideChain sideChain;
        const double sampleRate;
        const int maxBlockSize;

        // What the options point to: they must stay put while the plug-in lives.
        std::int32_t minBlockLength = 1, maxBlockLength, nominalBlockLength, sequenceSize;
        std::int64_t wideMaxBlockLength;
        double doubleMaxBlockLength;
        float sampleRateOption;
        std::array<LV2_Options_Option, 7> options {};
        LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
        LV2_Feature boundedBlockLengthFeature;
        std::array<const LV2_Feature*, 5> features {};

        std::vector<AudioInput> audioInputs;
        std::vector<std::uint32_t> audioOutputs;
        std::vector<float> controls;  // one value per port index, for the control ports
        std::uint32_t enabledPort = noPort, freeWheelingPort = noPort, latencyPort = noPort;
        std::vector<AtomPort> atomPorts;
        std::size_t controlInput = SIZE_MAX, controlOutput = SIZE_MAX;  // indices into atomPorts

        Sequences sequences;
        std::vector<ParameterSet> sent;

        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;
    };
}
