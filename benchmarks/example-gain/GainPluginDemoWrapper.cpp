// The framework's own example gain plug-in, built from its source tree as a
// VST3 bundle: the baseline our load time and memory are compared with. The
// example is written for the framework's generated header, which opens the
// juce namespace; it also expects the plug-in's factory function from it.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

using namespace juce;

#include <GainPluginDemo.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GainProcessor();
}
