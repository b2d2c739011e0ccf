#pragma once

#include <stdexcept>
#include <string>

// A failure the renderer reports to its user: one line of text and the exit
// code that says which kind of thing went wrong.
namespace render
{
    enum class ExitCode : int
    {
        success     = 0,
        usage       = 2,    // unknown option, missing or out-of-range value
        input       = 3,    // the input file is missing, unreadable or unsuitable
        plugin      = 4,    // the bundle does not load or is not the expected plug-in
        state       = 5,    // a saved state that cannot be read or belongs elsewhere
        output      = 6,    // an output file cannot be written
        interrupted = 130   // stopped by a signal (128 + SIGINT, as shells report it)
    };

    class RenderError final : public std::runtime_error
    {
    public:
        RenderError (ExitCode codeToUse, const std::string& message)
            : std::runtime_error (message), code (codeToUse)
        {
        }

        ExitCode code;
    };
}
