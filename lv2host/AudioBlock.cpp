/*
 * Allocates every channel at full length, filled with silence; counts and length must not be
 * negative, as they are cast to an unsigned type.
 */
#include "AudioBlock.h"

#include <cstddef>

namespace lv2host
{
    AudioBlock::AudioBlock (int numInputs, int numOutputs, int numSamples)
        : inputs (static_cast<std::size_t> (numInputs), std::vector<float> (static_cast<std::size_t> (numSamples), 0.0f)),
          outputs (static_cast<std::size_t> (numOutputs), std::vector<float> (static_cast<std::size_t> (numSamples), 0.0f)),
          samples (numSamples)
    {
    }
}
