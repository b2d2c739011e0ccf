/*
 * Renders an input through a plug-in block by block and writes whichever of audio, gain data, gain
 * picture and plug-in state was asked for. renderToFiles rejects clashing paths, then opens the
 * input, whose rate, channel count and length shape what follows. Outputs are claimed next, and
 * only then are the plug-in instances created, set up and prepared. In the loop the transport
 * settles each block's length and position, the instances process it and the outputs collect the
 * results. Commits come after the loop and the saving of the state, so an exception before them
 * skips them all.
 */
#include "Renderer.h"
#include "AudioInput.h"
#include "GainCsv.h"
#include "GainPlot.h"
#include "Interruption.h"
#include "PluginHost.h"
#include "PluginIdentity.h"
#include "ProgressBar.h"
#include "RenderError.h"
#include "StateFile.h"
#include "TransportPlayHead.h"
#include "WavOutput.h"

#include <sstream>

namespace render
{
    namespace
    {
        // Two outputs on one file would overwrite each other, and an output on the
        // input would replace the audio being read.
        void checkDistinctFiles (const RenderOptions& options)
        {
            std::vector<juce::File> files;

            // Pointers to the optionals let one loop cover the four outputs; in the body *file is
            // the optional and **file the path it holds.
            for (const auto* file : { &options.output, &options.gainCsv, &options.gainPng, &options.stateOut })
            {
                if (! file->has_value())
                    continue;

                if (std::find (files.begin(), files.end(), **file) != files.end())
                    throw RenderError (ExitCode::usage, ("one file is named for two outputs: " + (*file)->getFullPathName()).toStdString());

                for (const auto* source : { &options.input, &options.stateIn })
                    if (*source && **source == **file)
                        throw RenderError (ExitCode::usage, ("an output would overwrite an input: " + (*file)->getFullPathName()).toStdString());

                // Added only after both checks, so a path is compared with the outputs before it
                // and never with itself.
                files.push_back (**file);
            }
        }

        // Loads the state, then the settings that the command line gives on top of it.
        void applySettings (juce::AudioPluginInstance& instance, const RenderOptions& options)
        {
            // The order matters: the state comes first, so that a mix or bypass from the command
            // line overrides what the state holds.
            if (options.stateIn)
                loadState (instance, *options.stateIn);

            if (options.mix)
            {
                auto& mix = findParameter (instance, identity::mixParameterName);
                // setValue takes the normalised range 0 to 1, so the percentage is scaled by the
                // parameter's limits. With limits of 0 and 100, a mix of 25 would become 0.25.
                mix.setValue ((*options.mix - identity::mixMinimum) / (identity::mixMaximum - identity::mixMinimum));
            }

            // The option can only switch bypass on; when it is false, the setting from the loaded
            // state or the plug-in's default stays.
            if (options.bypass)
            {
                auto* bypass = instance.getBypassParameter();

                if (bypass == nullptr)
                    throw RenderError (ExitCode::plugin, "the plug-in offers no bypass");

                bypass->setValue (1.0f);
            }
        }

        std::string formatNumber (double value)
        {
            // A stream's default format keeps six significant digits and drops trailing zeros:
            // 48000.0 gives "48000" and 120.50 gives "120.5".
            std::ostringstream out;
            out << value;
            return out.str();
        }

        // The caption of the gain picture: what was rendered, in a line.
        juce::String describeRender (juce::AudioPluginInstance& plugin, const RenderOptions& options, double sampleRate)
        {
            // The mix is read back from the instance, not from the options, because it may come
            // from the state or the plug-in's default.
            auto& mix = findParameter (plugin, identity::mixParameterName);
            juce::String text = juce::String (identity::pluginName) + " gain  |  mix " + mix.getText (mix.getValue(), 16) + " %";

            if (options.bypass)
                text << " (bypassed)";

            text << "  |  " << formatNumber (options.transport.tempo) << " bpm";

            for (const auto& change : options.transport.tempoChanges)
                text << ", " << formatNumber (change.bpm) << " from " << formatNumber (change.position);

            if (options.transport.loop)
                text << "  |  loop " << formatNumber (options.transport.loop->start) << " to " << formatNumber (options.transport.loop->end);

            if (! options.transport.playing)
                text << "  |  stopped";

            return text << "  |  " << formatNumber (sampleRate) << " Hz";
        }
    }

    RenderSummary renderToFiles (const RenderOptions& options, ProgressBar& progress)
    {
        // Runs before any file is opened or claimed, so a clash is reported while the files are
        // still untouched.
        checkDistinctFiles (options);

        auto input = openInput (options);
        const auto sampleRate = input->sampleRate();
        const auto channels = input->numChannels();
        const auto totalSamples = input->lengthInSamples();

        // Every output is claimed before the render, so a bad path fails at once.
        std::unique_ptr<WavOutput> wav;
        std::vector<std::unique_ptr<GainSink>> gainSinks;
        GainPlot* plot = nullptr;

        if (options.output)
            wav = std::make_unique<WavOutput> (*options.output, sampleRate, channels, options.bitsPerSample);
        if (options.gainCsv)
            gainSinks.push_back (std::make_unique<GainCsv> (*options.gainCsv, sampleRate));
        if (options.gainPng)
        {
            auto picture = std::make_unique<GainPlot> (*options.gainPng, totalSamples, sampleRate);
            // The vector takes ownership below and knows the object only as a GainSink. This plain
            // pointer is kept to set the caption later, and stays valid because moving a
            // unique_ptr does not move its object.
            plot = picture.get();
            gainSinks.push_back (std::move (picture));
        }

        std::unique_ptr<PendingOutput> stateOut;
        if (options.stateOut)
            stateOut = std::make_unique<PendingOutput> (*options.stateOut);

        const PluginHost host (options.plugin);
        auto plugin = host.createInstance (sampleRate, options.blockSize, channels, options.mode);
        applySettings (*plugin, options);

        // The caption has to wait until here: the picture is claimed before the plug-in is loaded,
        // but the text needs the mix as applySettings left it.
        if (plot != nullptr)
            plot->setCaption (describeRender (*plugin, options, sampleRate));

        // The gain outputs come from a twin instance fed a constant 1: the gain does
        // not depend on the audio, so its output is the gain the audio received.
        std::unique_ptr<juce::AudioPluginInstance> probe;
        if (! gainSinks.empty())
        {
            probe = host.createInstance (sampleRate, options.blockSize, channels, options.mode);
            // The twin must get the same state, mix and bypass as the main instance, or its gain
            // would not be the one the audio received.
            applySettings (*probe, options);
        }

        TransportPlayHead playHead;
        HostTransport transport (options.transport, sampleRate);

        // Both instances share one play head, so they see the same position for each block.
        // blockSize is the largest block they are prepared for; shorter ones may follow.
        for (auto* instance : { plugin.get(), probe.get() })
        {
            if (instance != nullptr)
            {
                instance->setPlayHead (&playHead);
                instance->prepareToPlay (sampleRate, options.blockSize);
            }
        }

        juce::AudioBuffer<float> audio (channels, options.blockSize), probeAudio (channels, options.blockSize);
        juce::MidiBuffer midi;

        for (std::int64_t done = 0; done < totalSamples;)
        {
            if (interruption::requested())
                throw RenderError (ExitCode::interrupted, "interrupted; no output was written");

            // The last block is cut to what remains: 1300 samples in blocks of 512 ask for 512,
            // 512 and 276. The transport may shorten a block further, so the loop counts
            // numSamples, not wanted.
            const auto wanted = (int) std::min<std::int64_t> (options.blockSize, totalSamples - done);
            const auto numSamples = transport.nextBlockLength (wanted);
            // Set before processBlock, since a plug-in asks its play head for the position while
            // it processes.
            playHead.setPosition (transport.currentPosition());

            // Views of the first numSamples samples: the host's blocks vary in length.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), channels, numSamples);
            input->read (block, numSamples);
            // The buffer is shared by both instances and all blocks; clearing it keeps events one
            // call leaves behind from reaching the next.
            midi.clear();
            plugin->processBlock (block, midi);

            if (wav != nullptr)
                wav->write (block, numSamples);

            if (probe != nullptr)
            {
                juce::AudioBuffer<float> probeBlock (probeAudio.getArrayOfWritePointers(), channels, numSamples);
                // Refilled for every block, because processBlock works in place and has replaced
                // the ones with the previous output.
                for (int channel = 0; channel < channels; ++channel)
                    juce::FloatVectorOperations::fill (probeBlock.getWritePointer (channel), 1.0f, numSamples);

                midi.clear();
                probe->processBlock (probeBlock, midi);

                // With 1 as input, an output sample of 0.5 means a gain of 0.5. Only channel 0 is
                // passed on. The transport has not advanced yet, so done and position() both refer
                // to the block's first sample.
                const GainBlock gains { probeBlock.getReadPointer (0), numSamples, done, transport.position(), transport.beatsPerSample() };
                for (auto& sink : gainSinks)
                    sink->append (gains);
            }

            transport.advance (numSamples);
            done += numSamples;
            progress.update ((double) done / (double) totalSamples);
        }

        for (auto* instance : { plugin.get(), probe.get() })
            if (instance != nullptr)
                instance->releaseResources();

        // Taken from the main instance after the render. It can still throw here, before anything
        // is committed.
        if (stateOut != nullptr)
            saveState (*plugin, *stateOut);

        progress.finish();

        // Only now does anything appear at the targets.
        RenderSummary summary { totalSamples, sampleRate, channels, {} };

        if (wav != nullptr)
        {
            wav->commit();
            summary.written.push_back (*options.output);
        }

        for (auto& sink : gainSinks)
            sink->commit();
        // Paths are listed in a fixed order: audio, gain CSV, gain picture, state.
        if (options.gainCsv) summary.written.push_back (*options.gainCsv);
        if (options.gainPng) summary.written.push_back (*options.gainPng);

        if (stateOut != nullptr)
        {
            stateOut->commit();
            summary.written.push_back (*options.stateOut);
        }

        return summary;
    }
}
