#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Which bundle the renderer loads when --plugin is not given. It follows where
// the program itself is: run from a build folder (one with the build's
// CMakeCache.txt where the program's own build keeps it), it takes that build's
// own bundle; installed as PREFIX/bin/lumodrave-render, it looks in
// PREFIX/lib/vst3 (where the package puts the bundle), then in ~/.vst3.
namespace render
{
    // Where the build puts its root and its bundle, relative to the folder it
    // writes the renderer to.
    struct BuildTree
    {
        juce::String rootFromProgram;
        juce::String bundleFromProgram;
    };

    // The places to look, in order.
    std::vector<juce::File> bundleCandidates (const juce::File& program, const BuildTree& build, const juce::File& home);

    // The first candidate that exists; when none does, the first, so that the
    // error names the place the bundle was expected.
    juce::File firstExisting (const std::vector<juce::File>& candidates);

    // This process's program file, with links resolved (on Linux not from
    // argv[0], which a PATH lookup leaves without a folder).
    juce::File runningProgram();
}
