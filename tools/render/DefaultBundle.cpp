#include "DefaultBundle.h"

#include <filesystem>
#include <system_error>

namespace render
{
    namespace
    {
        // Resolves links and "..", so that two spellings of one folder compare equal.
        juce::File resolved (const juce::File& file)
        {
            std::error_code error;
            const auto path = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
            return error ? file : juce::File (juce::String (path.string()));
        }
    }

    std::vector<juce::File> bundleCandidates (const juce::File& program, const BuildTree& build, const juce::File& home)
    {
        const auto programFolder = resolved (program).getParentDirectory();
        const auto bundle = resolved (programFolder.getChildFile (build.bundleFromProgram));

        if (programFolder.getChildFile (build.rootFromProgram).getChildFile ("CMakeCache.txt").existsAsFile())
            return { bundle };

        const auto bundleName = bundle.getFileName();
        const auto prefix = programFolder.getParentDirectory();
        return { prefix.getChildFile ("lib/vst3").getChildFile (bundleName),
                 home.getChildFile (".vst3").getChildFile (bundleName) };
    }

    juce::File firstExisting (const std::vector<juce::File>& candidates)
    {
        for (const auto& candidate : candidates)
            if (candidate.exists())
                return candidate;

        return candidates.front();
    }

    juce::File runningProgram()
    {
        // Linux names the program file here; elsewhere the framework asks the system.
        const juce::File procSelf ("/proc/self/exe");
        return resolved (procSelf.exists() ? procSelf : juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    }
}
