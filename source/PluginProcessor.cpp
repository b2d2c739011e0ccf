#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "BeatFinder.h"
#include "DuckingEnvelope.h"
#include "UntrustedState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace
{
    constexpr double defaultTempo = 120.0;   // beats per minute, when the host gives none
    constexpr double minimumTempo = 20.0;
    constexpr double maximumTempo = 400.0;
    constexpr double smoothingSeconds = 0.005;
    constexpr double fallbackSampleRate = 44100.0;  // Hz: before the host prepares us, or when its rate is unusable

    // Hosts have been seen to report garbage; a value that is not a finite number
    // is taken as not reported at all.
    double finiteOr (const juce::Optional<double>& value, double fallback) noexcept
    {
        return value.hasValue() && std::isfinite (*value) ? *value : fallback;
    }

    struct Transport
    {
        double tempo = defaultTempo;
        double position = 0.0;  // quarter notes, when the host gives them
        bool hasPosition = false;
        bool playing = false;
    };

    Transport readTransport (juce::AudioPlayHead* playHead)
    {
        Transport transport;

        if (playHead != nullptr)
        {
            if (const auto info = playHead->getPosition())
            {
                transport.tempo = finiteOr (info->getBpm(), defaultTempo);
                if (const auto ppq = info->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
                {
                    transport.position = *ppq;
                    transport.hasPosition = true;
                }
                transport.playing = info->getIsPlaying();
            }
        }

        transport.tempo = juce::jlimit (minimumTempo, maximumTempo, transport.tempo);
        return transport;
    }

    // A rate that is not a positive, finite number would make the phase speed and
    // the smoother's ramp length meaningless; such a host gets the default rate.
    double usableSampleRate (double sampleRate) noexcept
    {
        constexpr double highestRate = 10.0e6;

        if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
            return fallbackSampleRate;

        return std::min (sampleRate, highestRate);
    }

    // Samples the engine works on at a time: their gains are gathered on the
    // audio thread's stack (1 KiB) before they scale the channels.
    constexpr int runLength = 256;

    using GainSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // The gain as the smoother gives it, limited to 0..1.
    float nextGain (GainSmoother& smoother) noexcept
    {
        return std::min (std::max (smoother.getNextValue(), 0.0f), 1.0f);
    }

    // The smoother following a new target on every sample. `gains` holds each
    // sample's envelope and gets its gain; returns the lowest.
    float followTargets (GainSmoother& smoother, float depth, float* gains, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            gains[i] = lumodrave::targetGain (depth, gains[i]);

        auto lowest = 1.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            smoother.setTargetValue (gains[i]);
            gains[i] = nextGain (smoother);
            lowest = std::min (lowest, gains[i]);
        }

        return lowest;
    }

    // The smoother following a target that stands still. Setting it again would
    // change nothing, so it is set once: the last ramp runs out in straight
    // steps, and the gain then stays on the target.
    float followConstantTarget (GainSmoother& smoother, float target, float* gains, int numSamples) noexcept
    {
        smoother.setTargetValue (target);

        auto lowest = 1.0f;
        int i = 0;

        for (; i < numSamples && smoother.isSmoothing(); ++i)
        {
            gains[i] = nextGain (smoother);
            lowest = std::min (lowest, gains[i]);
        }

        if (i < numSamples)
        {
            const auto settled = nextGain (smoother);
            std::fill (gains + i, gains + numSamples, settled);
            lowest = std::min (lowest, settled);
        }

        return lowest;
    }

    void applyGains (float* const* channels, int numChannels, int start, const float* gains, int numSamples) noexcept
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = channels[channel] + start;

            for (int i = 0; i < numSamples; ++i)
                samples[i] *= gains[i];
        }
    }

    // A number as the state's XML writes one: optional sign, digits, optional
    // fraction and exponent, and nothing else, in no more characters than such
    // a number takes (a float is written with 9 significant digits at most).
    // A longer text is not one of ours, and reading tens of thousands of digits
    // is slow.
    std::optional<double> plainNumber (const juce::var& value)
    {
        constexpr int longestPlainNumber = 32;

        if (value.isDouble() || value.isInt() || value.isInt64())
            return static_cast<double> (value);

        // Bytes in the tree's binary form ("base64:value") are no number, even
        // where their text reads as one ("0." for none).
        if (value.isBinaryData())
            return std::nullopt;

        const auto text = value.toString();
        if (text.isEmpty() || text.length() > longestPlainNumber || ! text.containsOnly ("+-0123456789.eE"))
            return std::nullopt;

        char* end = nullptr;
        const auto number = std::strtod (text.toRawUTF8(), &end);
        if (end != text.toRawUTF8() + text.getNumBytesAsUTF8())
            return std::nullopt;

        return number;
    }

    bool namesTheMixTwice (const juce::ValueTree& loaded)
    {
        int children = 0;
        for (const auto& child : loaded)
            if (child.getProperty ("id") == juce::var ("mix"))
                ++children;
        return children > 1;
    }

    // A loaded state is handed to the tree state only after its "mix" says the
    // value the parameter will hold. Left to itself, the tree state resets
    // "mix" to its default when the state has no "mix" child, takes a value
    // that is not a number as it is (hosts and the knob would see NaN), and
    // writes a value back only when the parameter changes: a value out of range,
    // off the 0.1 grid, written as text that is no number, or none at all would
    // stay in the state and be saved again while the parameter holds another.
    // Without a "mix" child, or with a value that is not a number, "mix" keeps
    // its current value; a "mix" child without a value takes the parameter's
    // default. Everything else in the state stays as loaded.
    void settleLoadedMix (juce::ValueTree& loaded, const juce::RangedAudioParameter& mix, float currentMix)
    {
        static const juce::Identifier idAttribute { "id" }, valueAttribute { "value" };

        // The tree state reads the first child with the id; it is the one to settle.
        auto child = loaded.getChildWithProperty (idAttribute, "mix");
        if (! child.isValid())
        {
            loaded.appendChild (juce::ValueTree ("PARAM", { { idAttribute, "mix" }, { valueAttribute, currentMix } }), nullptr);
            return;
        }

        const auto& range = mix.getNormalisableRange();
        auto value = mix.convertFrom0to1 (mix.getDefaultValue());
        std::optional<double> stated;

        if (child.hasProperty (valueAttribute))
        {
            const auto asRead = static_cast<double> (child.getProperty (valueAttribute));
            value = std::isnan (asRead) ? currentMix : static_cast<float> (std::clamp (asRead, (double) range.start, (double) range.end));
            stated = plainNumber (child.getProperty (valueAttribute));
        }

        // Limited to the range and snapped to its 0.1 steps, as the parameter takes it.
        const auto held = mix.convertFrom0to1 (mix.convertTo0to1 (value));

        // A plain number the parameter holds as stated keeps its text; anything
        // else is written as the tree state writes a value the parameter takes.
        if (! stated || ! juce::approximatelyEqual (static_cast<float> (*stated), held))
            child.setProperty (valueAttribute, held, nullptr);
    }
}

//==============================================================================
LumoDraveAudioProcessor::LumoDraveAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "LumoDraveState", createParameterLayout()),
      currentSampleRate (fallbackSampleRate)
{
}

LumoDraveAudioProcessor::~LumoDraveAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout LumoDraveAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 0 },
                                                             "Mix",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f),
                                                             100.0f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("%")));
    return layout;
}

//==============================================================================
const juce::String LumoDraveAudioProcessor::getName() const { return "LumoDrave"; }

double LumoDraveAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool LumoDraveAudioProcessor::acceptsMidi() const            { return false; }
bool LumoDraveAudioProcessor::producesMidi() const           { return false; }
bool LumoDraveAudioProcessor::isMidiEffect() const           { return false; }

juce::AudioProcessorEditor* LumoDraveAudioProcessor::createEditor() { return new LumoDraveAudioProcessorEditor (*this); }
bool LumoDraveAudioProcessor::hasEditor() const                     { return true; }

int LumoDraveAudioProcessor::getNumPrograms()                              { return 1; }
int LumoDraveAudioProcessor::getCurrentProgram()                           { return 0; }
void LumoDraveAudioProcessor::setCurrentProgram (int)                      {}
const juce::String LumoDraveAudioProcessor::getProgramName (int)           { return {}; }
void LumoDraveAudioProcessor::changeProgramName (int, const juce::String&) {}

void LumoDraveAudioProcessor::releaseResources() {}

//==============================================================================
bool LumoDraveAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOutput = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                          : layouts.outputBuses.getReference (0);

    if (mainOutput != juce::AudioChannelSet::mono() && mainOutput != juce::AudioChannelSet::stereo())
        return false;

    const auto mainInput = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                        : layouts.inputBuses.getReference (0);

    if (mainInput != mainOutput)
        return false;

    if (layouts.inputBuses.size() >= 2)
    {
        const auto& sidechain = layouts.inputBuses.getReference (1);

        if (sidechain != juce::AudioChannelSet::disabled()
            && sidechain != juce::AudioChannelSet::mono()
            && sidechain != juce::AudioChannelSet::stereo())
            return false;
    }

    return true;
}

//==============================================================================
void LumoDraveAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = usableSampleRate (sampleRate);
    envelopePhase = 1.0f;
    gainSmoother.reset (currentSampleRate, smoothingSeconds);
    gainSmoother.setCurrentAndTargetValue (1.0f);
}

void LumoDraveAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = std::min (buffer.getNumChannels(), getTotalNumOutputChannels());

    const auto* mixValue = apvts.getRawParameterValue ("mix");
    const auto mix = mixValue != nullptr ? mixValue->load() : 0.0f;

    if (! juce::exactlyEqual (mix, mixOfDepth))
    {
        mixOfDepth = mix;
        depth = lumodrave::duckingDepth (mix);
    }

    const auto transport = readTransport (getPlayHead());
    auto peakReduction = 0.0f;

    if (numSamples > 0)
    {
        const auto beatsPerSample = transport.tempo / (currentSampleRate * 60.0);
        const auto phaseIncrement = static_cast<float> (beatsPerSample);
        const lumodrave::BeatFinder beats { transport.playing && transport.hasPosition, transport.position, beatsPerSample, numSamples };
        auto* const* channels = buffer.getArrayOfWritePointers();
        auto lowestGain = 1.0f;

        // The smoother runs as a copy on the stack, which the compiler can keep
        // in registers while the gains are written, and is put back at the end.
        auto smoother = gainSmoother;
        auto nextBeat = beats.first();

        for (int start = 0; start < numSamples;)
        {
            // The beat test: a beat restarts the envelope at its sample.
            if (start == nextBeat)
            {
                envelopePhase = 0.0f;
                nextBeat = beats.firstFrom (start + 1);
            }

            // The envelope of each sample, up to the next beat at most; in the
            // same place then its target gain, and the gain the smoother makes of it.
            float gains[runLength];
            const auto run = lumodrave::traceEnvelope (envelopePhase, phaseIncrement, gains, std::min (runLength, nextBeat - start));

            const auto lowestInRun = run.flat ? followConstantTarget (smoother, lumodrave::targetGain (depth, gains[0]), gains, run.length)
                                              : followTargets (smoother, depth, gains, run.length);
            lowestGain = std::min (lowestGain, lowestInRun);

            // One gain per sample, the same for every main channel.
            applyGains (channels, numChannels, start, gains, run.length);
            start += run.length;
        }

        gainSmoother = smoother;

        // The largest reduction is that of the lowest gain (1 - g only falls as g grows).
        peakReduction = 1.0f - lowestGain;
    }

    // Whatever else the host handed us (the side-chain's channels) is not ours to pass on.
    for (int channel = numChannels; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    displayGainReduction.store (peakReduction);
    displayPhase.store (envelopePhase);
}

//==============================================================================
void LumoDraveAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void LumoDraveAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! lumodrave::isSafeToRead (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // The tag comparison ignores letter case.
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()) || ! lumodrave::hasAttributesOfOurKind (*xml))
        return;

    auto loaded = juce::ValueTree::fromXml (*xml);

    // The tree state ties "mix" to one child, and moves to another child with
    // the id whenever one changes: a state naming it twice is not ours.
    if (namesTheMixTwice (loaded))
        return;

    if (auto* mix = apvts.getParameter ("mix"))
        settleLoadedMix (loaded, *mix, apvts.getRawParameterValue ("mix")->load());

    // What getStateInformation() will write for it must load again: the
    // reader forgives what the writer does not (a text at the cap may save
    // larger, unclosed tags save closed, as more tags), and a session that
    // saved a state this plug-in then refuses would lose it.
    juce::MemoryBlock wouldSave;
    if (const auto toSave = loaded.createXml())
        copyXmlToBinary (*toSave, wouldSave);
    if (! lumodrave::isSafeToRead (wouldSave.getData(), (int) wouldSave.getSize()))
        return;

    apvts.replaceState (loaded);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LumoDraveAudioProcessor();
}
