#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace render
{
    // An output file that appears only once it is complete: everything is written
    // to a temporary file beside the target, which commit() moves into place. If
    // the render fails or is interrupted first, the temporary file is deleted and
    // the target is left as it was.
    class PendingOutput final
    {
    public:
        // Throws RenderError (output) when the target cannot be written: its folder
        // is missing or read-only, or the target is a folder.
        explicit PendingOutput (const juce::File& target);

        const juce::File& target() const { return targetFile; }

        // A fresh stream into the temporary file. Throws RenderError (output).
        std::unique_ptr<juce::FileOutputStream> createStream();

        void write (const juce::MemoryBlock& data);

        // Moves the finished file into place. Throws RenderError (output).
        void commit();

    private:
        juce::File targetFile;
        juce::TemporaryFile temporary;
    };
}
