#pragma once

#include "FakePlayHead.h"
#include "ProcessorAccess.h"

// Drives a processor the way a host does: layout, prepare, then blocks with a
// play head answer and a "mix" value each.
struct ProcessorHarness
{
    LumoDraveAudioProcessor processor;
    FakePlayHead playHead;
    juce::MidiBuffer midi;

    explicit ProcessorHarness (double sampleRate, int maxBlock = 8192)
    {
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
        processor.prepareToPlay (sampleRate, maxBlock);
    }

    void setMix (float percent) { ::setMix (processor, percent); }

    // Processes a block of a constant 1.0 on every channel; the output is the gain.
    juce::AudioBuffer<float> processOnes (int numSamples, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, numSamples);
        processor.processBlock (buffer, midi);
        return buffer;
    }
};
