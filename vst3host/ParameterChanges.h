#pragma once

#include "RefCounted.h"

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <vector>

namespace vst3host
{
    // One parameter's automation points within a block.
    class ParameterQueue final : public Steinberg::Vst::IParamValueQueue
    {
    public:
        explicit ParameterQueue (Steinberg::Vst::ParamID id) : parameterId (id) {}

        struct Point
        {
            Steinberg::int32 sampleOffset;
            Steinberg::Vst::ParamValue value;  // normalised, 0..1
        };

        const std::vector<Point>& getPoints() const noexcept { return points; }

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return parameterId; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32> (points.size()); }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& value) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;
        VST3HOST_REFCOUNTED_METHODS

    private:
        ~ParameterQueue() = default;

        RefCount refs;
        Steinberg::Vst::ParamID parameterId;
        std::vector<Point> points;
    };

    // The parameter changes of one block, in either direction: the host fills
    // the input side, the plug-in fills the output side.
    class ParameterChanges final : public Steinberg::Vst::IParameterChanges
    {
    public:
        ParameterChanges() = default;

        // The queue for a parameter, made on first use.
        ParameterQueue& queueFor (Steinberg::Vst::ParamID id);

        // The last value the block carries for a parameter, if any.
        bool lastValue (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue& value) const;

        Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32> (queues.size()); }
        Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
        Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;
        VST3HOST_REFCOUNTED_METHODS

    private:
        ~ParameterChanges() = default;

        RefCount refs;
        std::vector<Steinberg::IPtr<ParameterQueue>> queues;
    };
}
