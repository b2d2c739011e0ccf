/*
 * Holds one LV2 plug-in, wires its ports to the host's memory and runs it block by block. create
 * checks the arguments and the required features; instantiate then sorts the ports, builds the
 * atom buffers, connects them and the controls, and activates the plug-in. Each run checks its
 * block, writes the events, connects the audio, calls the plug-in and collects the parameters it
 * sent. The plug-in is given raw addresses of option values, controls and atom buffers inside the
 * Instance, so none of these may move or be resized once they are handed over.
 */
#include "Instance.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/resize-port/resize-port.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace lv2host
{
    namespace
    {
        // Atom buffers hold at least this much, more when a port asks for it.
        constexpr std::uint32_t smallestAtomCapacity = 65536;

        struct NodeDeleter
        {
            void operator() (LilvNode* node) const noexcept { lilv_node_free (node); }
        };

        using Node = std::unique_ptr<LilvNode, NodeDeleter>;

        // A stated length as an integer option holds it: within the type's
        // range, 0 for what is no number. The range's ends as doubles are the
        // powers of two just beyond it, which no cast may reach.
        template <typename Int>
        Int asInteger (double length) noexcept
        {
            // The lowest value is a power of two and exact as a double, while the highest may not
            // be: for 32 bits this gives 2147483648, one more than the type can hold.
            constexpr auto beyond = -static_cast<double> (std::numeric_limits<Int>::lowest());
            if (std::isnan (length))
                return 0;
            // Equality counts as too large, so 2147483648 becomes 2147483647; infinity ends here
            // as well.
            if (length >= beyond)
                return std::numeric_limits<Int>::max();
            if (length <= -beyond)
                return std::numeric_limits<Int>::lowest();
            // Only values strictly between the ends get here, and the cast drops their fraction:
            // 512.9 becomes 512.
            return static_cast<Int> (length);
        }

        // Always returns false, so that a caller can give the reason and leave in one statement;
        // whyNot may be null when nobody wants the reason.
        bool fail (std::string* whyNot, std::string reason)
        {
            if (whyNot != nullptr)
                *whyNot = std::move (reason);

            return false;
        }
    }

    // Without a stated length, all three forms of the largest block hold maxBlock. A stated one
    // changes only what the plug-in is told: the nominal length and the limit that run enforces
    // stay at maxBlock.
    Instance::Instance (World& w, const LilvPlugin* p, double rate, int maxBlock, SideChain s, MaxBlockLengthOption maxBlockOption)
        : world (w),
          plugin (p),
          sideChain (s),
          sampleRate (rate),
          maxBlockSize (maxBlock),
          maxBlockLength (asInteger<std::int32_t> (maxBlockOption.stated.value_or (maxBlock))),
          nominalBlockLength (maxBlock),
          sequenceSize (static_cast<std::int32_t> (smallestAtomCapacity)),
          wideMaxBlockLength (asInteger<std::int64_t> (maxBlockOption.stated.value_or (maxBlock))),
          doubleMaxBlockLength (maxBlockOption.stated.value_or (maxBlock)),
          sampleRateOption (static_cast<float> (rate)),
          boundedBlockLengthFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr },
          sequences (w.urids())
    {
        auto& urids = w.urids();
        const auto atomInt = urids.map (LV2_ATOM__Int);
        // An option stores the address of its value, not a copy, which is why every value passed
        // here is a member and not a local.
        const auto option = [&urids] (const char* key, std::uint32_t size, LV2_URID type, const void* value)
        {
            return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (key), size, type, value };
        };

        const auto maxBlockLengthOption = [&]
        {
            using Form = MaxBlockLengthOption::Form;
            // The forms differ in size, type and pointer. int64 gives eight bytes while the type
            // still says atom:Int, and noValue states the same size and type with a null pointer;
            // int32 leaves the switch for the plain four bytes below.
            switch (maxBlockOption.form)
            {
                case Form::int64:   return option (LV2_BUF_SIZE__maxBlockLength, sizeof (std::int64_t), atomInt, &wideMaxBlockLength);
                case Form::float64: return option (LV2_BUF_SIZE__maxBlockLength, sizeof (double), urids.map (LV2_ATOM__Double), &doubleMaxBlockLength);
                case Form::noValue: return option (LV2_BUF_SIZE__maxBlockLength, sizeof (std::int64_t), atomInt, nullptr);
                case Form::int32:   break;
            }
            return option (LV2_BUF_SIZE__maxBlockLength, sizeof (std::int32_t), atomInt, &maxBlockLength);
        };

        // The list ends with an option of key 0 and no value.
        options = { option (LV2_BUF_SIZE__minBlockLength, sizeof (std::int32_t), atomInt, &minBlockLength),
                    maxBlockLengthOption(),
                    option (LV2_BUF_SIZE__nominalBlockLength, sizeof (std::int32_t), atomInt, &nominalBlockLength),
                    option (LV2_BUF_SIZE__sequenceSize, sizeof (std::int32_t), atomInt, &sequenceSize),
                    option (LV2_PARAMETERS__sampleRate, sizeof (float), urids.map (LV2_ATOM__Float), &sampleRateOption),
                    LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
                    LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

        // The spare end of the list makes room for one more option in front.
        if (maxBlockOption.afterAnOptionWithoutValue)
        {
            // The rotation moves the last entry to the front and everything else back by one, so
            // five options and two end marks become one end mark, five options and one end mark.
            // The front is then overwritten, and the list still has its end.
            std::rotate (options.begin(), options.end() - 1, options.end());
            options.front() = option ("urn:lumodrave:test:an-option-without-a-value", 0, 0, nullptr);
        }

        optionsFeature.data = options.data();
        // A null pointer ends the list, as LV2 requires; the search in create has to step over it.
        features = { urids.mapFeature(), urids.unmapFeature(), &optionsFeature, &boundedBlockLengthFeature, nullptr };
    }

    // Gives either an activated plug-in or null. The reason for a null goes to whyNot, if there is
    // one.
    std::unique_ptr<Instance> Instance::create (World& world, const std::string& uri,
                                                double rate, int maxBlock,
                                                SideChain connection, std::string* whyNot,
                                                MaxBlockLengthOption maxBlockOption)
    {
        // Written as a negation so that a rate that is not a number is refused too; it would pass
        // a test for rate <= 0.
        if (! (rate > 0.0) || maxBlock < 1)
        {
            fail (whyNot, "the sample rate and the largest block must be positive");
            return {};
        }

        const auto* plugin = world.plugin (uri, whyNot);

        if (plugin == nullptr)
            return {};

        // Built before the features are checked, as the check compares against the very list that
        // the constructor puts together.
        std::unique_ptr<Instance> result (new Instance (world, plugin, rate, maxBlock, connection, maxBlockOption));

        LilvNodes* required = lilv_plugin_get_required_features (plugin);
        std::string missing;

        LILV_FOREACH (nodes, i, required)
        {
            const char* feature = lilv_node_as_uri (lilv_nodes_get (required, i));
            const auto given = std::any_of (result->features.begin(), result->features.end(), [feature] (const LV2_Feature* f)
            {
                return f != nullptr && std::strcmp (f->URI, feature) == 0;
            });

            // Only the first missing feature is reported. Its name is copied, because the text
            // belongs to the nodes freed right after the loop, and the loop does not leave early,
            // so they are freed in one place.
            if (! given && missing.empty())
                missing = feature;
        }

        lilv_nodes_free (required);

        if (! missing.empty())
        {
            fail (whyNot, "<" + uri + "> requires <" + missing + ">, which this host does not give");
            return {};
        }

        // On failure the unique_ptr destroys the half-built object, and the destructor releases
        // only what had been reached.
        if (! result->instantiate (whyNot))
            return {};

        return result;
    }

    // Sorts the ports by what they are for, instantiates the plug-in (after
    // the ports, as the atom buffers' size is one of its options), connects
    // every port but the audio ones, which run() connects to the block it is
    // given, and activates it.
    bool Instance::instantiate (std::string* whyNot)
    {
        auto* lilvWorld = world.lilv();
        const auto uri = [lilvWorld] (const char* text) { return Node (lilv_new_uri (lilvWorld, text)); };

        const auto inputPort = uri (LV2_CORE__InputPort), outputPort = uri (LV2_CORE__OutputPort);
        const auto audioPort = uri (LV2_CORE__AudioPort), controlPort = uri (LV2_CORE__ControlPort), atomPort = uri (LV2_ATOM__AtomPort);
        const auto designation = uri (LV2_CORE__designation), control = uri (LV2_CORE__control);
        const auto enabled = uri (LV2_CORE__enabled), freeWheeling = uri (LV2_CORE__freeWheeling), latencyDesignation = uri (LV2_CORE__latency);
        const auto reportsLatency = uri (LV2_CORE__reportsLatency), connectionOptional = uri (LV2_CORE__connectionOptional);
        const auto isSideChain = uri (LV2_CORE_PREFIX "isSideChain");
        const auto group = uri (LV2_PORT_GROUPS__group), mainInput = uri (LV2_PORT_GROUPS__mainInput);
        const auto minimumSize = uri (LV2_RESIZE_PORT__minimumSize);

        // Null when the plug-in names no main input group; then only the isSideChain property
        // marks a side-chain.
        const Node mainInputGroup (lilv_world_get (lilvWorld, lilv_plugin_get_uri (plugin), mainInput.get(), nullptr));

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // One slot per port of any kind, so that a port's index is also its place here. The size
        // is final: the plug-in gets pointers to these elements.
        controls.assign (numPorts, 0.0f);

        std::uint32_t atomCapacity = smallestAtomCapacity;
        std::vector<std::uint32_t> atomInputs, atomOutputs, unconnected;
        std::uint32_t designatedInput = noPort, designatedOutput = noPort;

        for (std::uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);
            const bool input = lilv_port_is_a (plugin, port, inputPort.get());
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));

            if (! input && ! lilv_port_is_a (plugin, port, outputPort.get()))
                return fail (whyNot, "port " + symbol + " is neither an input nor an output");

            const Node designated (lilv_port_get (plugin, port, designation.get()));
            // A port without a designation matches nothing.
            const auto designates = [&designated] (const Node& what) { return designated != nullptr && lilv_node_equals (designated.get(), what.get()); };

            if (lilv_port_is_a (plugin, port, audioPort.get()))
            {
                if (input)
                {
                    const Node portGroup (lilv_port_get (plugin, port, group.get()));
                    // Both groups have to be known: where the plug-in names a main group, a port
                    // of another group counts as side-chain, but a port without a group counts as
                    // main.
                    const bool outsideMainInput = mainInputGroup != nullptr && portGroup != nullptr
                                                  && ! lilv_node_equals (portGroup.get(), mainInputGroup.get());

                    // Kept in port order, which is what pairs entry i with channel i of a block's
                    // inputs in run.
                    audioInputs.push_back ({ index, lilv_port_has_property (plugin, port, isSideChain.get()) || outsideMainInput });
                }
                else
                {
                    audioOutputs.push_back (index);
                }
            }
            else if (lilv_port_is_a (plugin, port, controlPort.get()))
            {
                if (input && designates (enabled))
                {
                    enabledPort = index;
                    // Starts at 1 whatever default the port states, so the plug-in is enabled
                    // until setEnabled says otherwise.
                    controls[index] = 1.0f;
                }
                else if (input && designates (freeWheeling))
                {
                    // Keeps the 0 from above, so free-wheeling is off until it is asked for.
                    freeWheelingPort = index;
                }
                else if (! input && (designates (latencyDesignation) || lilv_port_has_property (plugin, port, reportsLatency.get())))
                {
                    // Either mark will do, the designation or the reportsLatency property; if
                    // several ports carry one, the last counts.
                    latencyPort = index;
                }
                else if (input)
                {
                    // A control this host knows nothing of stays at its default.
                    LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
                    lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);

                    // A default that is missing or not a number leaves the control at 0.
                    if (defaultValue != nullptr && (lilv_node_is_float (defaultValue) || lilv_node_is_int (defaultValue)))
                        controls[index] = lilv_node_as_float (defaultValue);

                    // The range call hands over all three nodes, so they are freed here even
                    // though only the default is used; freeing null does nothing.
                    for (auto* node : { defaultValue, minimum, maximum })
                        lilv_node_free (node);
                }
            }
            else if (lilv_port_is_a (plugin, port, atomPort.get()))
            {
                const Node minimum (lilv_port_get (plugin, port, minimumSize.get()));

                // The largest request decides for all atom buffers, as the plug-in is told a
                // single sequence size. Zero and negative sizes are passed over, as a negative one
                // would turn into a huge unsigned number.
                if (minimum != nullptr && lilv_node_is_int (minimum.get()) && lilv_node_as_int (minimum.get()) > 0)
                    atomCapacity = std::max (atomCapacity, static_cast<std::uint32_t> (lilv_node_as_int (minimum.get())));

                (input ? atomInputs : atomOutputs).push_back (index);

                if (designates (control))
                    (input ? designatedInput : designatedOutput) = index;
            }
            else if (lilv_port_has_property (plugin, port, connectionOptional.get()))
            {
                // Optional ports of an unknown kind are remembered and later connected to null;
                // any other unknown port makes the plug-in unusable here.
                unconnected.push_back (index);
            }
            else
            {
                return fail (whyNot, "port " + symbol + " is of a kind this host does not know");
            }
        }

        // Events go to the port designated for them, or else to the first atom input.
        if (designatedInput == noPort && ! atomInputs.empty())
            designatedInput = atomInputs.front();

        if (designatedOutput == noPort && ! atomOutputs.empty())
            designatedOutput = atomOutputs.front();

        // Rounds up to a multiple of eight, the alignment of atoms: 65536 stays, 65537 becomes
        // 65544.
        atomCapacity = (atomCapacity + 7u) & ~7u;
        // The option made in the constructor points at this member, so the new size reaches the
        // plug-in only if it is set before instantiation.
        sequenceSize = static_cast<std::int32_t> (atomCapacity);

        for (const auto list : { &atomInputs, &atomOutputs })
        {
            for (const auto index : *list)
            {
                const bool input = list == &atomInputs;

                // controlInput and controlOutput are places in atomPorts, not port indices, so the
                // size is read just before the port is added.
                if (index == (input ? designatedInput : designatedOutput))
                    (input ? controlInput : controlOutput) = atomPorts.size();

                // No buffer is connected yet, as adding a port may move those already in the list.
                atomPorts.push_back ({ index, input, AtomBuffer (atomCapacity) });
            }
        }

        // Options, features and the sequence size have to be final by now, because a plug-in may
        // read them while it is being instantiated.
        instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());

        if (instance == nullptr)
            return fail (whyNot, "the plug-in's instantiate gave nothing");

        // Output controls are connected as well; that is how the plug-in's latency gets into the
        // slot that latency() reads.
        for (std::uint32_t index = 0; index < numPorts; ++index)
            if (lilv_port_is_a (plugin, lilv_plugin_get_port_by_index (plugin, index), controlPort.get()))
                lilv_instance_connect_port (instance, index, &controls[index]);

        for (auto& port : atomPorts)
        {
            // Every buffer is written before the plug-in gets its address, and run prepares them
            // again for each block.
            if (port.input)
                sequences.writeEmpty (port.buffer);
            else
                sequences.prepareOutput (port.buffer);

            lilv_instance_connect_port (instance, port.index, port.buffer.sequence());
        }

        for (const auto index : unconnected)
            lilv_instance_connect_port (instance, index, nullptr);

        // The null given here stays in force, as run leaves out side-chain inputs in this mode.
        if (sideChain == SideChain::unconnected)
            for (const auto& input : audioInputs)
                if (input.sideChain)
                    lilv_instance_connect_port (instance, input.index, nullptr);

        lilv_instance_activate (instance);
        // Set only after activation, so that the destructor never deactivates a plug-in that was
        // not activated.
        active = true;
        return true;
    }

    Instance::~Instance()
    {
        // Deactivation has to come before the instance is freed. An object that failed on its
        // features has neither an active plug-in nor an instance, and both steps are skipped.
        if (active)
            lilv_instance_deactivate (instance);

        if (instance != nullptr)
            lilv_instance_free (instance);
    }

    AudioBlock Instance::makeBlock (int numSamples) const
    {
        // Side-chain channels are counted even when they are not connected, since run insists on
        // one channel for each audio port.
        return { numAudioInputs(), numAudioOutputs(), numSamples };
    }

    bool Instance::isSideChainInput (int channel) const
    {
        // A channel outside the range is simply not a side-chain, and the test before the cast
        // keeps a negative number from becoming a huge index.
        return channel >= 0 && channel < numAudioInputs() && audioInputs[static_cast<std::size_t> (channel)].sideChain;
    }

    void Instance::setEnabled (bool on)
    {
        // Writes into the slot the plug-in is connected to, so the next run sees the change;
        // without such a port the call does nothing.
        if (enabledPort != noPort)
            controls[enabledPort] = on ? 1.0f : 0.0f;
    }

    void Instance::setFreeWheeling (bool on)
    {
        if (freeWheelingPort != noPort)
            controls[freeWheelingPort] = on ? 1.0f : 0.0f;
    }

    float Instance::latency() const noexcept
    {
        // What the plug-in last wrote to its port: 0 until it has written something, or if it has
        // no such port.
        return latencyPort != noPort ? controls[latencyPort] : 0.0f;
    }

    // Returns false without calling the plug-in when the block or the events do not fit.
    bool Instance::run (AudioBlock& block, const std::vector<Event>& events)
    {
        // Emptied before any check, so a refused run does not leave the parameters of an earlier
        // one behind.
        sent.clear();

        const auto numSamples = block.numSamples();

        // Hosts never run more than they announced; plug-ins size their buffers by it.
        if (numSamples < 0 || numSamples > maxBlockSize)
            return false;

        const auto fitsPorts = [numSamples] (const AudioBlock::Channels& channels, std::size_t numPorts)
        {
            // The number of channels has to match exactly, while a channel may be longer than the
            // run needs.
            return channels.size() == numPorts
                   && std::all_of (channels.begin(), channels.end(), [numSamples] (const std::vector<float>& channel)
                                   {
                                       return channel.size() >= static_cast<std::size_t> (numSamples);
                                   });
        };

        if (! fitsPorts (block.inputs, audioInputs.size()) || ! fitsPorts (block.outputs, audioOutputs.size()))
            return false;

        // Without an atom input only an empty list of events is accepted. With one, the buffer is
        // written even for an empty list, as the loop below leaves this port out.
        if (controlInput == SIZE_MAX ? ! events.empty() : ! sequences.write (events, atomPorts[controlInput].buffer))
            return false;

        // Everything else the plug-in sees is set up here too, before the watch starts.
        for (std::size_t i = 0; i < atomPorts.size(); ++i)
        {
            // The plug-in has written into its outputs during the last run, so they are prepared
            // anew; inputs other than the control one carry no events.
            if (! atomPorts[i].input)
                sequences.prepareOutput (atomPorts[i].buffer);
            else if (i != controlInput)
                sequences.writeEmpty (atomPorts[i].buffer);
        }

        // Connected on every run, because the caller may pass another block, whose channels lie
        // elsewhere in memory.
        for (std::size_t i = 0; i < audioInputs.size(); ++i)
            if (! audioInputs[i].sideChain || sideChain == SideChain::connected)
                lilv_instance_connect_port (instance, audioInputs[i].index, block.inputs[i].data());

        for (std::size_t i = 0; i < audioOutputs.size(); ++i)
            lilv_instance_connect_port (instance, audioOutputs[i], block.outputs[i].data());

        // The two hooks enclose nothing but the plug-in's own run, so the host's preparation does
        // not show up between them.
        if (beforePluginRun)
            beforePluginRun();

        // The cast cannot wrap, as a negative count was refused above.
        lilv_instance_run (instance, static_cast<std::uint32_t> (numSamples));

        if (afterPluginRun)
            afterPluginRun();

        // Read only after the second hook, which keeps the host's own work out of the watched
        // stretch.
        if (controlOutput != SIZE_MAX)
            sequences.readParameterSets (atomPorts[controlOutput].buffer, sent);

        return true;
    }
}
