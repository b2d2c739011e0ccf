/*
 * Allocates silent sample buffers for every input and output bus, all of the same length. Channel
 * counts of { 2, 1 } with 512 samples give one bus of two 512-sample channels and one bus with a
 * single channel.
 */
#include "AudioBlock.h"

#include <cstddef>

namespace vst3host
{
    AudioBlock::AudioBlock (const std::vector<int>& inputChannelsPerBus,
                            const std::vector<int>& outputChannelsPerBus,
                            int numSamples)
        : samples (numSamples)
    {
        const auto makeBuses = [numSamples] (const std::vector<int>& channelsPerBus)
        {
            std::vector<Bus> buses;
            for (const auto channels : channelsPerBus)
                buses.emplace_back (static_cast<std::size_t> (channels), std::vector<float> (static_cast<std::size_t> (numSamples), 0.0f));
            return buses;
        };

        inputs = makeBuses (inputChannelsPerBus);
        outputs = makeBuses (outputChannelsPerBus);
    }
}
