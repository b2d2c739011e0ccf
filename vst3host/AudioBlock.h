#pragma once

#include <vector>

namespace vst3host
{
    // The host's audio buffers for one block: for every bus the plug-in has, in
    // both directions, as many channels as its arrangement says, active or not.
    class AudioBlock final
    {
    public:
        using Bus = std::vector<std::vector<float>>;  // [channel][sample]

        AudioBlock (const std::vector<int>& inputChannelsPerBus,
                    const std::vector<int>& outputChannelsPerBus,
                    int numSamples);

        int numSamples() const noexcept { return samples; }

        std::vector<Bus> inputs;
        std::vector<Bus> outputs;

    private:
        int samples;
    };
}
