#pragma once

#include "PluginProcessor.h"

#include <cstdint>
#include <string>
#include <vector>

// The processor as a host reaches it: "mix" moved as a host's automation moves
// it and read as the engine reads it, the state saved and loaded.

// Sets "mix" in percent (0..100), as a host does, through the normalised value.
inline void setMix (LumoDraveAudioProcessor& processor, float percent)
{
    auto* mix = processor.apvts.getParameter ("mix");
    mix->setValueNotifyingHost (mix->convertTo0to1 (percent));
}

// The value of "mix" the engine reads, in percent.
inline float mixOf (const LumoDraveAudioProcessor& processor)
{
    return processor.apvts.getRawParameterValue ("mix")->load();
}

// The whole parameter tree as XML on one line, with the parameter's latest
// value written into it.
inline std::string treeXml (LumoDraveAudioProcessor& processor)
{
    return processor.apvts.copyState().toXmlString (juce::XmlElement::TextFormat().singleLine()).toStdString();
}

// What getStateInformation writes.
inline juce::MemoryBlock savedBlock (LumoDraveAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// The same, as bytes to compare with a block built by hand.
inline std::vector<std::uint8_t> savedBytes (LumoDraveAudioProcessor& processor)
{
    const auto block = savedBlock (processor);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

inline void load (LumoDraveAudioProcessor& processor, const std::vector<std::uint8_t>& bytes)
{
    processor.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
}

inline void load (LumoDraveAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
