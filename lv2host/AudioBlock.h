#pragma once

#include <vector>

namespace lv2host
{
    // The host's audio buffers for one run: one channel per audio port of the
    // plug-in, in port order, whether the host hands it to the plug-in or not
    // (an unconnected side-chain keeps its channels here, unused).
    class AudioBlock final
    {
    public:
        using Channels = std::vector<std::vector<float>>;  // [channel][sample]

        AudioBlock (int numInputs, int numOutputs, int numSamples);

        int numSamples() const noexcept { return samples; }

        Channels inputs;   // the main inputs, then the side-chain's, as the ports come
        Channels outputs;

    private:
        int samples;
    };
}
