#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>

// Ducks the main bus on every quarter note of the host's transport, as deep as
// the "mix" parameter says. The side-chain bus is offered for routing only.
class LumoDraveAudioProcessor final : public juce::AudioProcessor
{
public:
    LumoDraveAudioProcessor();
    ~LumoDraveAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState apvts;

private:
    // The ducking depth of the "mix" value it was last worked out for: the
    // power behind it is taken again only when the value moves.
    float mixOfDepth = std::numeric_limits<float>::quiet_NaN();
    float depth = 0.0f;

    float envelopePhase = 1.0f;  // fraction of the current beat, 1 = at rest
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainSmoother;
    double currentSampleRate;  // Hz, always a usable rate

public:
    // Written by the audio thread at the end of each block, read by the editor.
    std::atomic<float> displayPhase { 1.0f };          // envelope phase, 0..1
    std::atomic<float> displayGainReduction { 0.0f };  // the block's largest 1 - gain

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumoDraveAudioProcessor)
};
