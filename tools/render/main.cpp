/*
 * Parses the command line, runs the render and turns the outcome into an exit code. The summary
 * goes to standard output, while progress and errors go to standard error. Errors thrown while
 * parsing or rendering end in the handlers at the bottom.
 */
#include "DefaultBundle.h"
#include "Interruption.h"
#include "ProgressBar.h"
#include "RenderError.h"
#include "RenderOptions.h"
#include "Renderer.h"

#include <ProgramVersion.h>

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

// lumodrave-render: renders audio through the plug-in's VST3 bundle, loaded as a
// host loads it, with a simulated transport. `lumodrave-render --help` for more.
int main (int argc, char* argv[])
{
    render::interruption::install();

    const std::vector<std::string> arguments (argv + 1, argv + argc);
    const render::BuildTree build { LUMODRAVE_BUILD_ROOT_FROM_PROGRAM, LUMODRAVE_BUILD_BUNDLE_FROM_PROGRAM };
    const auto defaultPlugin = render::firstExisting (render::bundleCandidates (render::runningProgram(), build,
                                                                                juce::File::getSpecialLocation (juce::File::userHomeDirectory)));

    try
    {
        const auto options = render::parseCommandLine (arguments, defaultPlugin);

        // Handled before the framework starts, since neither text needs it. Help wins when both
        // are requested.
        if (options.showHelp || options.showVersion)
        {
            std::cout << (options.showHelp ? render::helpText() : programVersionText ("lumodrave-render"));
            return 0;
        }

        // The framework's VST3 hosting wants a message thread; this one is it.
        const juce::ScopedJuceInitialiser_GUI framework;

        // The bar is enabled only when standard error is a terminal, so redirected logs stay free
        // of it.
        render::ProgressBar bar (! options.quiet && isatty (STDERR_FILENO), std::cerr);
        // Calling the lambda at once lets summary be const and still gives a failed render its own
        // handler. That handler abandons the bar before the outer ones print the error.
        const auto summary = [&]
        {
            try
            {
                return render::renderToFiles (options, bar);
            }
            catch (...)
            {
                bar.abandon();
                throw;
            }
        }();

        if (! options.quiet)
        {
            std::cout << "Rendered " << summary.samples << " samples (" << (double) summary.samples / summary.sampleRate
                      << " s, " << summary.channels << (summary.channels == 1 ? " channel, " : " channels, ")
                      << summary.sampleRate << " Hz)\n";

            for (const auto& file : summary.written)
                std::cout << "  " << file.getFullPathName() << "\n";
        }

        return 0;
    }
    catch (const render::RenderError& error)
    {
        // A RenderError brings its own exit code, whereas other standard exceptions end with 1.
        std::cerr << "lumodrave-render: error: " << error.what() << "\n";
        return (int) error.code;
    }
    catch (const std::exception& error)
    {
        std::cerr << "lumodrave-render: error: " << error.what() << "\n";
        return 1;
    }
}
