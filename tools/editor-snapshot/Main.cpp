// Writes the plug-in's editor window, as the framework paints it, to a PNG file.
// `lumodrave-snapshot --help` lists the options.
//
// The editor runs for real: its own timer takes the phase and gain reduction
// from the processor, as it would from a playing engine, and then the window
// is painted with the software renderer into an image.

#include "PluginEditor.h"

#include <ProgramVersion.h>

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace
{
    struct Settings
    {
        juce::File output;
        float mix = 100.0f;
        float phase = 1.0f;
        float gainReduction = 0.0f;
        float scale = 1.0f;
        bool showHelp = false;
        bool showVersion = false;
    };

    constexpr auto synopsis = "lumodrave-snapshot OUTPUT.png [--mix 0..100] [--phase 0..1] [--gr 0..1] [--scale 1..4]\n";

    constexpr auto description =
        "\n"
        "Writes the LumoDrave editor window, as the framework's software renderer paints it,\n"
        "to a PNG file. The window's own 30 Hz timer takes the phase and the gain reduction,\n"
        "so the command runs for about a second. It needs no display.\n"
        "\n"
        "Options:\n"
        "  --mix PERCENT     the Mix knob, 0 to 100 (default 100)\n"
        "  --phase FRACTION  the engine's position in the beat, 0 to 1 (default 1: at rest, no marker)\n"
        "  --gr AMOUNT       the gain reduction the bar shows, 0 to 1 (default 0)\n"
        "  --scale FACTOR    pixels per window pixel, 1 to 4 (default 1)\n"
        "  -h, --help        show this text\n"
        "  --version         show the version and the licence\n"
        "\n"
        "Exit codes: 0 written, 1 the file could not be written, 2 bad command line.\n";

    // A number from the command line within [low, high]; nothing if it is not one.
    std::optional<float> numberIn (const juce::String& text, float low, float high)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.+-eE"))
            return {};
        const auto value = trimmed.getFloatValue();
        if (! (value >= low && value <= high))
            return {};
        return value;
    }

    std::optional<Settings> parse (const juce::StringArray& args)
    {
        Settings settings;
        bool haveOutput = false;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];

            settings.showHelp = arg == "--help" || arg == "-h";
            settings.showVersion = arg == "--version";
            if (settings.showHelp || settings.showVersion)
                return settings;

            const auto option = [&] (const char* name, float low, float high, float& into)
            {
                if (arg != name)
                    return false;
                const auto value = i + 1 < args.size() ? numberIn (args[++i], low, high) : std::nullopt;
                if (! value)
                    throw std::invalid_argument (juce::String (name).toStdString() + " needs a number from "
                                                 + juce::String (low).toStdString() + " to " + juce::String (high).toStdString());
                into = *value;
                return true;
            };

            if (option ("--mix", 0.0f, 100.0f, settings.mix)
                || option ("--phase", 0.0f, 1.0f, settings.phase)
                || option ("--gr", 0.0f, 1.0f, settings.gainReduction)
                || option ("--scale", 1.0f, 4.0f, settings.scale))
                continue;

            if (arg.startsWith ("-") || haveOutput)
                throw std::invalid_argument ("unexpected argument '" + arg.toStdString() + "'");

            settings.output = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
            haveOutput = true;
        }

        if (! haveOutput)
            return {};
        return settings;
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (! out.openedOk())
            return false;
        juce::PNGImageFormat png;
        return png.writeImageToStream (image, out);
    }
}

int main (int argc, char** argv)
{
    std::optional<Settings> settings;
    try
    {
        settings = parse (juce::StringArray (argv + 1, argc - 1));
    }
    catch (const std::invalid_argument& e)
    {
        std::fprintf (stderr, "lumodrave-snapshot: %s\nusage: %s", e.what(), synopsis);
        return 2;
    }
    if (! settings)
    {
        std::fprintf (stderr, "usage: %s", synopsis);
        return 2;
    }
    if (settings->showHelp || settings->showVersion)
    {
        const auto text = settings->showHelp ? std::string ("Usage: ") + synopsis + description
                                             : programVersionText ("lumodrave-snapshot");
        std::fputs (text.c_str(), stdout);
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    int result = 1;
    {
        LumoDraveAudioProcessor processor;
        auto* mix = processor.apvts.getParameter ("mix");
        mix->setValueNotifyingHost (mix->convertTo0to1 (settings->mix));
        processor.displayPhase = settings->phase;
        processor.displayGainReduction = settings->gainReduction;

        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditorIfNeeded() };

        // About 30 ticks of the editor's timer: the bar rises 85 % of the way per
        // tick, so it then stands on the requested reduction.
        juce::Timer::callAfterDelay (1000, [&]
        {
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, settings->scale);
            result = writePng (image, settings->output) ? 0 : 1;
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    if (result != 0)
        std::fprintf (stderr, "lumodrave-snapshot: cannot write %s\n", settings->output.getFullPathName().toRawUTF8());
    else
        std::printf ("%s\n", settings->output.getFullPathName().toRawUTF8());
    return result;
}
