/*
 * Turns the command line into a RenderOptions and builds the help text, both from one table of
 * option definitions. parseCommandLine() looks up each option in the table and calls its apply
 * function, which checks the value with the parse helpers and stores it. Checks that concern
 * several arguments together, such as a test signal option beside an input file, wait until the
 * loop has seen all arguments. A bad command line ends in usageError(), which throws a RenderError
 * with the usage code.
 */
#include "RenderOptions.h"
#include "RenderError.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace render
{
    namespace
    {
        constexpr double farthestPosition = 1.0e5;  // quarter notes either side of 0
        constexpr double slowestTempo = 1.0;        // beats per minute
        constexpr double fastestTempo = 999.0;
        constexpr size_t helpWidth = 100;           // characters per line of --help

        [[noreturn]] void usageError (const std::string& message)
        {
            throw RenderError (ExitCode::usage, message + " (see --help)");
        }

        // Stream output keeps the limits in messages short: 0.001 prints as 0.001 and 86400.0 as
        // 86400, where std::to_string would add zeros up to six decimals.
        std::string formatNumber (double value)
        {
            std::ostringstream out;
            out << value;
            return out.str();
        }

        // Accepts the text only if strtod consumes all of it: for "12abc" it stops after "12", so
        // end is not at the end of the text and the value is refused. Both limits are themselves
        // allowed values.
        double parseNumber (const std::string& option, const std::string& text, double lowest, double highest)
        {
            // strtod sets errno on failure but does not clear it on success, so an old ERANGE
            // would otherwise make a good number look bad.
            errno = 0;
            char* end = nullptr;
            const auto value = std::strtod (text.c_str(), &end);

            // The test for a finite value matters because strtod also reads "inf" and "nan", and a
            // NaN would slip through the range check below, where both comparisons are false.
            if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || ! std::isfinite (value))
                usageError (option + ": '" + text + "' is not a number");

            if (value < lowest || value > highest)
                usageError (option + ": " + text + " is out of range (" + formatNumber (lowest) + " to " + formatNumber (highest) + ")");

            return value;
        }

        // Works like parseNumber() but in base 10 without fractions, so "48000.0" and "1e3" are
        // refused.
        int parseInteger (const std::string& option, const std::string& text, int lowest, int highest)
        {
            errno = 0;
            char* end = nullptr;
            const auto value = std::strtol (text.c_str(), &end, 10);

            if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE)
                usageError (option + ": '" + text + "' is not a whole number");

            // The range is checked while the value is still a long. Both limits are ints, so the
            // cast that follows cannot lose anything.
            if (value < lowest || value > highest)
                usageError (option + ": " + text + " is out of range (" + std::to_string (lowest) + " to " + std::to_string (highest) + ")");

            return (int) value;
        }

        // Splits at the first colon: "4:90" gives "4" and "90". The halves are not checked here;
        // an empty half, or a second colon left in the right half, is refused when the caller
        // passes it to parseNumber().
        std::pair<std::string, std::string> splitPair (const std::string& option, const std::string& text, const char* form)
        {
            const auto colon = text.find (':');

            if (colon == std::string::npos)
                usageError (option + ": '" + text + "' is not of the form " + form);

            return { text.substr (0, colon), text.substr (colon + 1) };
        }

        // Matches the text exactly, including case. Callers have to name Choice themselves,
        // because it cannot be deduced from a nested braced list.
        template <typename Choice>
        Choice parseChoice (const std::string& option, const std::string& text,
                            std::initializer_list<std::pair<const char*, Choice>> choices)
        {
            std::string names;

            for (const auto& [name, choice] : choices)
            {
                if (text == name)
                    return choice;

                // The names are gathered along the way, so by the time no choice has matched the
                // message can list all of them.
                names += (names.empty() ? "" : ", ") + std::string (name);
            }

            usageError (option + ": '" + text + "' is not one of " + names);
        }

        // A relative path is taken from the current working directory; an absolute one is kept as
        // it is.
        juce::File fileFrom (const std::string& text)
        {
            return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (text));
        }

        // One row of the table. Whether valueName is null decides both how the option is parsed
        // (switch or value) and what the help shows. Rows of one group must stand together,
        // because helpText() prints a heading whenever the group changes.
        struct OptionDefinition
        {
            const char* name;        // "--mix"
            const char* shortName;   // "-o", or nullptr
            const char* valueName;   // "PERCENT", or nullptr for a switch
            const char* group;
            const char* help;
            // Receives the option's name as the user typed it, so messages quote "-o" rather than
            // "--output" where that was given. For a switch the value is empty and ignored.
            std::function<void (RenderOptions&, const std::string& option, const std::string& value)> apply;
        };

        // The table is built on first use and then stays unchanged until the program ends, so
        // pointers to its rows, as findOption() returns them, remain valid.
        const std::vector<OptionDefinition>& optionDefinitions()
        {
            using O = RenderOptions;
            using S = std::string;

            // The ranges in the help strings are typed by hand. When a limit in an apply function
            // changes, the text beside it has to change too.
            static const std::vector<OptionDefinition> definitions {
                // Input
                { "--signal", nullptr, "chord|noise|constant", "Input",
                  "test signal when no INPUT is given (default chord: a sustained chord)",
                  [] (O& o, const S& opt, const S& v)
                  { o.signal = parseChoice<TestSignal> (opt, v, { { "chord", TestSignal::chord }, { "noise", TestSignal::noise }, { "constant", TestSignal::constant } }); } },
                { "--seconds", nullptr, "S", "Input",
                  "length of the test signal (default 8), or of the part of INPUT to render",
                  [] (O& o, const S& opt, const S& v) { o.seconds = parseNumber (opt, v, 0.001, 86400.0); } },
                { "--level", nullptr, "DB", "Input",
                  "level of the test signal in dBFS, -120 to 0 (default -12): the constant's value, the highest peak the noise or chord can reach",
                  [] (O& o, const S& opt, const S& v) { o.levelDecibels = parseNumber (opt, v, -120.0, 0.0); } },
                { "--channels", nullptr, "1|2", "Input",
                  "channels of the test signal (default 2)",
                  [] (O& o, const S& opt, const S& v) { o.channels = parseInteger (opt, v, 1, 2); } },
                { "--rate", nullptr, "HZ", "Input",
                  "sample rate of the test signal, 8000 to 384000 (default 48000); with INPUT it must "
                  "equal the file's rate (the renderer does not resample)",
                  [] (O& o, const S& opt, const S& v) { o.sampleRate = parseInteger (opt, v, 8000, 384000); } },

                // Transport
                { "--tempo", nullptr, "BPM", "Transport",
                  "tempo, 1 to 999 (default 120)",
                  [] (O& o, const S& opt, const S& v) { o.transport.tempo = parseNumber (opt, v, slowestTempo, fastestTempo); } },
                { "--start", nullptr, "QN", "Transport",
                  "start position in quarter notes; negative for a count-in (default 0)",
                  [] (O& o, const S& opt, const S& v) { o.transport.startPosition = parseNumber (opt, v, -farthestPosition, farthestPosition); } },
                { "--stopped", nullptr, nullptr, "Transport",
                  "the transport stands still at the start position (default: playing)",
                  [] (O& o, const S&, const S&) { o.transport.playing = false; } },
                { "--loop", nullptr, "START:END", "Transport",
                  "loop region in quarter notes: on reaching END the position jumps back to START",
                  [] (O& o, const S& opt, const S& v)
                  {
                      const auto [start, end] = splitPair (opt, v, "START:END");
                      const LoopRegion loop { parseNumber (opt, start, -farthestPosition, farthestPosition),
                                              parseNumber (opt, end, -farthestPosition, farthestPosition) };
                      // An empty region is refused as well as a reversed one: HostTransport folds
                      // the overshoot by the loop's length, and a remainder by 0 would give no
                      // position.
                      if (! (loop.end > loop.start))
                          usageError (opt + ": the end " + end + " is not after the start " + start);
                      // A second --loop replaces the first, whereas each --tempo-change adds to a
                      // list.
                      o.transport.loop = loop;
                  } },
                { "--tempo-change", nullptr, "QN:BPM", "Transport",
                  "the tempo becomes BPM from position QN on; may be given more than once",
                  [] (O& o, const S& opt, const S& v)
                  {
                      const auto [position, bpm] = splitPair (opt, v, "QN:BPM");
                      // Changes are stored in the order given on the command line; nothing here
                      // sorts them by position.
                      o.transport.tempoChanges.push_back ({ parseNumber (opt, position, -farthestPosition, farthestPosition),
                                                            parseNumber (opt, bpm, slowestTempo, fastestTempo) });
                  } },

                // Plug-in
                { "--plugin", nullptr, "PATH", "Plug-in",
                  "the LumoDrave.vst3 bundle to load (default: see below)",
                  [] (O& o, const S&, const S& v) { o.plugin = fileFrom (v); } },
                { "--mix", nullptr, "PERCENT", "Plug-in",
                  "the plug-in's Mix, 0 to 100 (default: as the plug-in or --state-in has it)",
                  [] (O& o, const S& opt, const S& v) { o.mix = (float) parseNumber (opt, v, 0.0, 100.0); } },
                { "--bypass", nullptr, nullptr, "Plug-in",
                  "switch the plug-in's bypass on",
                  [] (O& o, const S&, const S&) { o.bypass = true; } },
                { "--block", nullptr, "N", "Plug-in",
                  "largest block size in samples, 1 to 65536 (default 512)",
                  [] (O& o, const S& opt, const S& v) { o.blockSize = parseInteger (opt, v, 1, 65536); } },
                { "--mode", nullptr, "offline|realtime", "Plug-in",
                  "processing mode the plug-in is told (default offline); it does not pace the render",
                  [] (O& o, const S& opt, const S& v)
                  { o.mode = parseChoice<ProcessingMode> (opt, v, { { "offline", ProcessingMode::offline }, { "realtime", ProcessingMode::realtime } }); } },
                { "--state-in", nullptr, "FILE", "Plug-in",
                  "load a saved state before rendering: a file written by --state-out, the plug-in's own "
                  "state block, the component state a VST3 host stores, or a .vstpreset",
                  [] (O& o, const S&, const S& v) { o.stateIn = fileFrom (v); } },

                // Output
                { "--output", "-o", "FILE", "Output",
                  "write the rendered audio to FILE (WAV)",
                  [] (O& o, const S&, const S& v) { o.output = fileFrom (v); } },
                { "--bits", nullptr, "16|24|32", "Output",
                  "sample format of the WAV file; 32 is floating point (default 32)",
                  [] (O& o, const S& opt, const S& v)
                  { o.bitsPerSample = parseChoice<int> (opt, v, { { "16", 16 }, { "24", 24 }, { "32", 32 } }); } },
                { "--gain-csv", nullptr, "FILE", "Output",
                  "write the plug-in's gain per sample as CSV (sample, seconds, quarter notes, gain)",
                  [] (O& o, const S&, const S& v) { o.gainCsv = fileFrom (v); } },
                { "--gain-png", nullptr, "FILE", "Output",
                  "draw the gain over time, with the beats, as a PNG picture",
                  [] (O& o, const S&, const S& v) { o.gainPng = fileFrom (v); } },
                { "--state-out", nullptr, "FILE", "Output",
                  "save the plug-in's state after rendering, as a JUCE host saves it",
                  [] (O& o, const S&, const S& v) { o.stateOut = fileFrom (v); } },

                // Other
                { "--quiet", "-q", nullptr, "Other",
                  "no progress bar (it is shown only on a terminal, for renders that take a while)",
                  [] (O& o, const S&, const S&) { o.quiet = true; } },
                { "--help", "-h", nullptr, "Other",
                  "show this text",
                  [] (O& o, const S&, const S&) { o.showHelp = true; } },
                { "--version", nullptr, nullptr, "Other",
                  "show the version and the licence",
                  [] (O& o, const S&, const S&) { o.showVersion = true; } },
            };

            return definitions;
        }

        // Only full names match, no abbreviations, and an unknown name gives nullptr. The short
        // name is tested for null first, since a std::string must not be compared with a null
        // pointer.
        const OptionDefinition* findOption (const std::string& name)
        {
            for (const auto& definition : optionDefinitions())
                if (name == definition.name || (definition.shortName != nullptr && name == definition.shortName))
                    return &definition;

            return nullptr;
        }

        // Breaks `text` into lines of at most `width` characters, at spaces.
        std::vector<std::string> wrap (const std::string& text, size_t width)
        {
            // Starting with one empty line keeps back() valid, and a text without words still
            // yields one line.
            std::vector<std::string> lines (1);
            std::istringstream words (text);

            for (std::string word; words >> word;)
            {
                // The 1 counts the joining space. At width 10, "one two" has 7 characters and
                // "three" would make 13, so it opens a new line. A word longer than the width gets
                // a line of its own and is not split.
                if (! lines.back().empty() && lines.back().size() + 1 + word.size() > width)
                    lines.emplace_back();
                lines.back() += (lines.back().empty() ? "" : " ") + word;
            }

            return lines;
        }

        // Names the options that make no sense beside an input file. --seconds and --rate are left
        // out because they also have a meaning with INPUT: the part to render and the rate the
        // file must have.
        bool isTestSignalOption (const OptionDefinition& definition)
        {
            const std::string name = definition.name;
            return name == "--signal" || name == "--level" || name == "--channels";
        }
    }

    // Walks the arguments once from left to right. Options are applied as they come, so where one
    // that holds a single value is repeated, the last one counts; input names are only collected
    // and judged after the loop. Throws RenderError (usage) at the first mistake it meets.
    RenderOptions parseCommandLine (const std::vector<std::string>& arguments, const juce::File& defaultPlugin)
    {
        RenderOptions options;
        options.plugin = defaultPlugin;

        std::vector<std::string> positional;
        std::string testSignalOptionGiven;
        bool optionsEnded = false;

        for (size_t i = 0; i < arguments.size(); ++i)
        {
            const auto& argument = arguments[i];

            // A lone "-" counts as an input name here, so that it gets its own message further
            // down instead of "unknown option". After "--" everything is an input name, which
            // allows a file such as "-take.wav".
            if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-")
            {
                positional.push_back (argument);
                continue;
            }

            if (argument == "--")
            {
                optionsEnded = true;
                continue;
            }

            // "--name=value" or "--name value"
            const auto equals = argument.find ('=');
            // Without an equals sign the position is npos and substr() returns the whole argument.
            // Only the first sign splits: "--output=a=b.wav" gives the value "a=b.wav". The short
            // names go through the same split.
            const auto name = argument.substr (0, equals);
            const auto* definition = findOption (name);

            if (definition == nullptr)
                usageError ("unknown option '" + name + "'");

            std::string value;

            if (definition->valueName == nullptr)
            {
                // Even "--quiet=" with nothing after the sign is refused.
                if (equals != std::string::npos)
                    usageError (name + " takes no value");
            }
            else if (equals != std::string::npos)
            {
                value = argument.substr (equals + 1);
            }
            else
            {
                if (i + 1 >= arguments.size())
                    usageError (name + " needs a value (" + definition->valueName + ")");
                // The next argument is taken whatever it looks like, so "--start -4" works
                // although the value begins with a dash. Moving i on keeps the loop from reading
                // it again as an option.
                value = arguments[++i];
            }

            definition->apply (options, name, value);

            // Help and version return at once, so later arguments are not looked at and a missing
            // output is no error. A mistake earlier on the line has already thrown.
            if (options.showHelp || options.showVersion)
                return options;

            // Only the first such option is kept, since the message needs just one to name.
            // Whether it clashes is not known yet, as the input file may still follow.
            if (isTestSignalOption (*definition) && testSignalOptionGiven.empty())
                testSignalOptionGiven = definition->name;
        }

        if (positional.size() > 1)
            usageError ("more than one input file given ('" + positional[0] + "', '" + positional[1] + "')");

        if (positional.size() == 1)
        {
            if (positional[0] == "-")
                usageError ("reading audio from standard input is not supported; name a file");

            options.input = fileFrom (positional[0]);

            if (! testSignalOptionGiven.empty())
                usageError (testSignalOptionGiven + " shapes the test signal and cannot be used with an input file");
        }

        // One output of any kind is enough, so a run may save just the state or the gain without
        // writing audio.
        if (! options.output && ! options.gainCsv && ! options.gainPng && ! options.stateOut)
            usageError ("nothing to write: give --output, --gain-csv, --gain-png or --state-out");

        return options;
    }

    // Works in two passes, because the help column can be placed only once the widest left column
    // is known: the first builds the left columns and measures them, the second prints.
    std::string helpText()
    {
        std::ostringstream out;
        out << "Usage: lumodrave-render [options] [INPUT]\n"
               "\n"
               "Renders audio through the LumoDrave VST3 plug-in, loaded from its bundle the way a\n"
               "host loads it, while a simulated host transport plays (tempo, position, loop, tempo\n"
               "changes). INPUT is a WAV, AIFF or FLAC file; without one a test signal is rendered.\n"
               "The gain outputs come from a second instance of the plug-in fed a constant signal\n"
               "through the same transport, so they show the gain whatever the input.\n";

        std::vector<std::pair<std::string, const OptionDefinition*>> rows;
        size_t width = 0;

        for (const auto& definition : optionDefinitions())
        {
            // The four spaces stand in for a short name such as "-o, ", so that all long names
            // start in the same column.
            std::string left = definition.shortName != nullptr ? std::string (definition.shortName) + ", " : "    ";
            left += definition.name;
            if (definition.valueName != nullptr)
                left += std::string (" ") + definition.valueName;
            width = std::max (width, left.size());
            rows.emplace_back (left, &definition);
        }

        std::string group;

        for (const auto& [left, definition] : rows)
        {
            // The group starts out empty, so the first row prints a heading too.
            if (group != definition->group)
            {
                group = definition->group;
                out << "\n" << group << ":\n";
            }

            // Two spaces before the left column and two after it make up the 4. The widest entry,
            // --signal with its choices, takes 33 characters, so help starts after 37 and has 63
            // of the 100 left.
            const auto indent = width + 4;
            const auto lines = wrap (definition->help, std::max<size_t> (helpWidth - indent, 30));

            // Only the first line of a help text carries the option, padded to the common width;
            // the following lines are indented to the same column.
            for (size_t i = 0; i < lines.size(); ++i)
                out << (i == 0 ? "  " + left + std::string (width - left.size() + 2, ' ') : std::string (indent, ' ')) << lines[i] << "\n";
        }

        // The exit codes at the end repeat the values of ExitCode by hand, so a new code has to be
        // added in both places.
        out << "\n"
               "Outputs are written to a temporary file next to their target and moved into place\n"
               "only when the render has succeeded.\n"
               "\n"
               "Without --plugin the bundle is looked for where the program is. Run from the build\n"
               "folder it was built in, it takes that build's own bundle; installed as\n"
               "PREFIX/bin/lumodrave-render, PREFIX/lib/vst3/LumoDrave.vst3 (/usr/lib/vst3 for the\n"
               "Debian package), then ~/.vst3/LumoDrave.vst3.\n"
               "\n"
               "Exit codes: 0 done, 2 bad command line, 3 input file, 4 plug-in, 5 saved state,\n"
               "6 output file, 130 interrupted.\n";

        return out.str();
    }
}
