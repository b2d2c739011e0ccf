/*
 * Drives one plug-in the way a host does: create() builds and connects component and controller,
 * the caller then sets arrangements, calls setupProcessing and start, and sends blocks through
 * process(). The destructor walks the same path backwards. The accepted setup, the running sample
 * position and the flags for what has been initialised or started are shared by these methods, so
 * that teardown and repeated calls do only what is still due.
 */
#include "PluginInstance.h"
#include "QueryInterface.h"

#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <cstring>

namespace vst3host
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    namespace
    {
        // Asks the factory for the object by class and interface id. The void pointer is already
        // of the requested interface, which makes the cast valid, and it carries a reference that
        // owned() takes over without adding another.
        template <typename Interface>
        IPtr<Interface> createFromFactory (IPluginFactory& factory, const TUID classId)
        {
            void* object = nullptr;

            if (factory.createInstance (reinterpret_cast<FIDString> (classId),
                                        reinterpret_cast<FIDString> (Interface::iid.toTUID()),
                                        &object) != kResultOk
                || object == nullptr)
                return {};

            return owned (static_cast<Interface*> (object));
        }

        void fail (std::string* whyNot, const char* reason)
        {
            if (whyNot != nullptr)
                *whyNot = reason;
        }
    }

    std::unique_ptr<PluginInstance> PluginInstance::create (Vst3Module& module, HostContext& host, std::string* whyNot)
    {
        auto& factory = *module.factory();

        // Factories without the third interface version are simply not told about the host; their
        // objects still get the context through initialize().
        if (auto factory3 = module.factoryAs<IPluginFactory3>())
            factory3->setHostContext (static_cast<IHostApplication*> (&host));

        // The first audio effect class wins and ends the loop; classes of other categories, such
        // as controllers, are passed over.
        std::optional<PClassInfo> effectClass;

        for (int32 i = 0; i < factory.countClasses() && ! effectClass; ++i)
        {
            PClassInfo info {};
            if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                effectClass = info;
        }

        if (! effectClass)
        {
            fail (whyNot, "the factory offers no audio effect class");
            return {};
        }

        // From here on a failed step just returns: the destructor of the half-made instance cleans
        // up as far as the flags and pointers show it got.
        std::unique_ptr<PluginInstance> instance (new PluginInstance());
        auto* context = static_cast<IHostApplication*> (&host);

        instance->componentPtr = createFromFactory<IComponent> (factory, effectClass->cid);

        if (instance->componentPtr == nullptr)
        {
            fail (whyNot, "the factory did not create the component");
            return {};
        }

        if (instance->componentPtr->initialize (context) != kResultOk)
        {
            fail (whyNot, "the component did not initialise");
            return {};
        }

        // Set only after initialize() succeeded, so that the destructor never terminates a
        // component that refused to initialise.
        instance->componentInitialised = true;
        instance->processorPtr = queryInterface<IAudioProcessor> (instance->componentPtr);

        if (instance->processorPtr == nullptr)
        {
            fail (whyNot, "the component has no IAudioProcessor");
            return {};
        }

        // A component that names a controller class gets a separate controller object; one that
        // names none is asked whether it is the controller itself.
        TUID controllerClass {};
        if (instance->componentPtr->getControllerClassId (controllerClass) == kResultOk)
            instance->controllerPtr = createFromFactory<IEditController> (factory, controllerClass);
        else
            instance->controllerPtr = queryInterface<IEditController> (instance->componentPtr);

        if (instance->controllerPtr == nullptr)
        {
            fail (whyNot, "no edit controller");
            return {};
        }

        if (instance->controllerPtr->initialize (context) != kResultOk)
        {
            fail (whyNot, "the controller did not initialise");
            return {};
        }

        instance->controllerInitialised = true;

        instance->componentConnection = queryInterface<IConnectionPoint> (instance->componentPtr);
        instance->controllerConnection = queryInterface<IConnectionPoint> (instance->controllerPtr);

        // Connecting is optional and needs both ends. Each side is told about the other, so
        // messages can go both ways.
        if (instance->componentConnection != nullptr && instance->controllerConnection != nullptr)
        {
            instance->componentConnection->connect (instance->controllerConnection);
            instance->controllerConnection->connect (instance->componentConnection);
        }

        // Buses start inactive; a host switches on those the plug-in asks for.
        for (const auto type : { kAudio, kEvent })
        {
            for (const auto direction : { kInput, kOutput })
            {
                for (int32 index = 0; index < instance->componentPtr->getBusCount (type, direction); ++index)
                {
                    BusInfo info {};
                    if (instance->componentPtr->getBusInfo (type, direction, index, info) == kResultTrue
                        && (info.flags & BusInfo::kDefaultActive) != 0)
                        instance->componentPtr->activateBus (type, direction, index, true);
                }
            }
        }

        // The controller learns the component's current state, as on insertion.
        auto stream = owned (new ByteStream());
        // Writing leaves the stream at its end; without the rewind the controller would start
        // reading there. A component that gives no state is not an error, and the controller then
        // keeps its defaults.
        if (instance->componentPtr->getState (stream) == kResultOk)
        {
            stream->seek (0, IBStream::kIBSeekSet, nullptr);
            instance->controllerPtr->setComponentState (stream);
        }

        return instance;
    }

    // Stops processing before the two halves are disconnected, and terminates the controller
    // before the component, the reverse of create(). It also runs for an instance that create()
    // gave up on, hence the checks at each step.
    PluginInstance::~PluginInstance()
    {
        stop();

        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        if (controllerInitialised)
            controllerPtr->terminate();

        if (componentInitialised)
            componentPtr->terminate();

        // The connection, controller and processor references go first, so the component's own
        // reference is the last one dropped here.
        componentConnection.reset();
        controllerConnection.reset();
        controllerPtr.reset();
        processorPtr.reset();
        componentPtr.reset();
    }

    // The vectors come by value because the interface takes non-const pointers; the caller's lists
    // stay as they were.
    tresult PluginInstance::setBusArrangements (std::vector<SpeakerArrangement> inputs, std::vector<SpeakerArrangement> outputs)
    {
        return processorPtr->setBusArrangements (inputs.data(), static_cast<int32> (inputs.size()),
                                                 outputs.data(), static_cast<int32> (outputs.size()));
    }

    tresult PluginInstance::activateAudioBus (BusDirection direction, int32 index, bool shouldBeActive)
    {
        return componentPtr->activateBus (kAudio, direction, index, shouldBeActive);
    }

    tresult PluginInstance::setupProcessing (double rate, int32 maxBlockSize, int32 size, int32 mode)
    {
        ProcessSetup setup {};
        setup.processMode = mode;
        setup.symbolicSampleSize = size;
        setup.maxSamplesPerBlock = maxBlockSize;
        setup.sampleRate = rate;

        const auto result = processorPtr->setupProcessing (setup);

        // Only an accepted setup is remembered. After a refusal process() goes on with the
        // previous block limit, rate, sample size and mode.
        if (result == kResultOk)
        {
            maxSamplesPerBlock = maxBlockSize;
            sampleRate = rate;
            sampleSize = size;
            processMode = mode;
        }

        return result;
    }

    // Activation comes before processing. Each flag is set once its step succeeded, so a second
    // call does nothing, and if setProcessing fails the component stays active: the next start()
    // retries only that step, and stop() still deactivates it.
    tresult PluginInstance::start()
    {
        if (! active)
        {
            if (const auto result = componentPtr->setActive (true); result != kResultOk)
                return result;

            active = true;
        }

        if (! processing)
        {
            // Plug-ins may answer kNotImplemented here; that is not a failure.
            const auto result = processorPtr->setProcessing (true);
            if (result != kResultOk && result != kNotImplemented)
                return result;

            processing = true;
        }

        return kResultOk;
    }

    // Undoes start() in reverse order. Harmless when nothing was started, which the destructor
    // relies on.
    void PluginInstance::stop()
    {
        if (processing)
            processorPtr->setProcessing (false);

        if (active)
            componentPtr->setActive (false);

        processing = active = false;
    }

    std::vector<int> PluginInstance::channelCounts (BusDirection direction) const
    {
        std::vector<int> counts;

        for (int32 i = 0; i < componentPtr->getBusCount (kAudio, direction); ++i)
        {
            // If the processor leaves this unfilled, the bus counts as having no channels. A
            // stereo arrangement gives 2.
            SpeakerArrangement arrangement = SpeakerArr::kEmpty;
            processorPtr->getBusArrangement (direction, i, arrangement);
            counts.push_back (SpeakerArr::getChannelCount (arrangement));
        }

        return counts;
    }

    // The block takes its shape from the arrangements in force now, so a block made before a
    // change of arrangement no longer fits.
    AudioBlock PluginInstance::makeBlock (int numSamples) const
    {
        return { channelCounts (kInput), channelCounts (kOutput), numSamples };
    }

    tresult PluginInstance::process (AudioBlock& block,
                                     const std::optional<Transport>& transport,
                                     const std::vector<ParameterChange>& changes,
                                     ParameterChanges* outputChanges)
    {
        // Hosts never send more than they announced; plug-ins size their buffers by it.
        if (block.numSamples() < 0 || block.numSamples() > maxSamplesPerBlock)
            return kInvalidArgument;

        // Builds the pointer tables the plug-in reads, without copying audio. Two stereo inputs
        // give two lists of two channel pointers and two buffers with numChannels 2. A list's
        // data() is taken only after its last push_back, which could have moved it.
        const auto wire = [] (std::vector<AudioBlock::Bus>& buses,
                              std::vector<std::vector<float*>>& pointers,
                              std::vector<AudioBusBuffers>& buffers)
        {
            pointers.resize (buses.size());
            buffers.resize (buses.size());

            for (size_t bus = 0; bus < buses.size(); ++bus)
            {
                for (auto& channel : buses[bus])
                    pointers[bus].push_back (channel.data());

                buffers[bus].numChannels = static_cast<int32> (pointers[bus].size());
                // No channel is declared silent, so the plug-in has to read the samples.
                buffers[bus].silenceFlags = 0;
                buffers[bus].channelBuffers32 = pointers[bus].data();
            }
        };

        // These own the tables that `data` points into, so they have to live until the plug-in's
        // process call has returned.
        std::vector<std::vector<float*>> inputPointers, outputPointers;
        std::vector<AudioBusBuffers> inputs, outputs;
        wire (block.inputs, inputPointers, inputs);
        wire (block.outputs, outputPointers, outputs);

        auto inputChanges = owned (new ParameterChanges());
        // Changes for one parameter share a queue in the order given: id 7 at 0, id 9 at 0 and id
        // 7 at 64 make two queues, the first with two points. The index is only there because
        // addPoint reports it.
        for (const auto& change : changes)
        {
            int32 index = 0;
            inputChanges->queueFor (change.id).addPoint (change.sampleOffset, change.value, index);
        }

        // The plug-in gets a list to write to even when the caller wants no output changes; this
        // one is dropped on return.
        IPtr<ParameterChanges> ownOutputChanges;
        if (outputChanges == nullptr)
        {
            ownOutputChanges = owned (new ParameterChanges());
            outputChanges = ownOutputChanges.get();
        }

        ProcessContext context {};
        context.sampleRate = sampleRate;
        context.projectTimeSamples = samplePosition;

        // Tempo and musical position are marked valid only when the caller gave them; otherwise
        // they stay zero with their flag clear.
        if (transport)
        {
            if (transport->playing)
                context.state |= ProcessContext::kPlaying;

            if (transport->tempo)
            {
                context.state |= ProcessContext::kTempoValid;
                context.tempo = *transport->tempo;
            }

            if (transport->quarterNotes)
            {
                context.state |= ProcessContext::kProjectTimeMusicValid;
                context.projectTimeMusic = *transport->quarterNotes;
            }
        }

        ProcessData data;
        data.processMode = processMode;
        data.symbolicSampleSize = sampleSize;
        data.numSamples = block.numSamples();
        data.numInputs = static_cast<int32> (inputs.size());
        data.numOutputs = static_cast<int32> (outputs.size());
        data.inputs = inputs.empty() ? nullptr : inputs.data();
        data.outputs = outputs.empty() ? nullptr : outputs.data();
        data.inputParameterChanges = inputChanges;
        data.outputParameterChanges = outputChanges;
        // Without a transport the plug-in gets no context at all, as from a host that offers none.
        data.processContext = transport ? &context : nullptr;

        // The hooks enclose the plug-in's call alone, so the allocations made above fall outside
        // what they bracket.
        if (beforePluginProcess)
            beforePluginProcess();

        const auto result = processorPtr->process (data);

        if (afterPluginProcess)
            afterPluginProcess();

        // The position moves on whatever the plug-in answered, and without a transport too: blocks
        // of 512 and 256 samples advance it by 768. A block refused at the top leaves it alone.
        samplePosition += block.numSamples();
        return result;
    }

    std::vector<std::uint8_t> PluginInstance::saveState()
    {
        auto stream = owned (new ByteStream());

        // An empty result can mean that the component refused as well as that it wrote nothing.
        if (componentPtr->getState (stream) != kResultOk)
            return {};

        return stream->bytes();
    }

    tresult PluginInstance::restoreState (const std::vector<std::uint8_t>& bytes, ByteStream::SizeQuery sizeQuery)
    {
        auto stream = owned (new ByteStream (bytes, sizeQuery));
        const auto result = componentPtr->setState (stream);

        // The controller reads the same bytes from the start, after the component has moved the
        // position. It is told even when the component refused the state, and the result returned
        // is the component's alone.
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        controllerPtr->setComponentState (stream);

        return result;
    }

    ParamValue PluginInstance::parameterValue (ParamID id) const
    {
        // This is the controller's value. process() sends changes to the processor only, so a
        // change made in a block does not reach the controller through this class.
        return controllerPtr->getParamNormalized (id);
    }
}
