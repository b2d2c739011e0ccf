#pragma once

#include <juce_core/juce_core.h>

// Ardour's own programs, run as separate processes in a home of their own: a
// scratch folder for their configuration and plug-in cache, and a VST3 folder
// holding a copy of the bundle. Every run has a time limit.
struct ArdourRun
{
    int exitCode = -1;
    bool timedOut = false;
    juce::String log;  // standard output and error, together

    bool succeeded() const { return exitCode == 0 && ! timedOut; }

    // The values of the lines "lumodrave <what> <values>" the session script says.
    juce::StringArray said (const juce::String& what) const;

    // What to show when a run went wrong: how it ended, then its log.
    juce::String describe() const;
};

class ArdourHome final
{
public:
    // Copies the VST3 bundle into <scratch>/vst3/, the only folder Ardour looks
    // in for VST3s, and an LV2 bundle, when given, into <scratch>/lv2/, its only
    // folder for LV2s.
    ArdourHome (const juce::File& scratch, const juce::File& bundle, const juce::File& lv2Bundle = {});

    // The copy's module: Ardour's plug-in cache is keyed on this exact path.
    juce::File module() const;

    // Ardour's out-of-process VST3 scanner on the copy, filling the cache that
    // headless sessions read.
    ArdourRun scan (int timeLimitSeconds) const;

    // ardour7-lua with the session script (tests/daw/lumodrave-session.lua).
    ArdourRun runSessionScript (const juce::StringArray& arguments, int timeLimitSeconds) const;

private:
    ArdourRun run (const juce::StringArray& command, const juce::StringArray& environment, int timeLimitSeconds) const;

    juce::File scratch, vst3Folder, lv2Folder;
    juce::String bundleName;
};
