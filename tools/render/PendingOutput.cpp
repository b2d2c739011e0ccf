/*
 * Guards one output file: the constructor checks the target and its folder, data goes into a
 * juce::TemporaryFile, and commit() puts that file in the target's place. The order is construct,
 * then createStream() or write(), then commit(), which refuses to run when no temporary file
 * exists. Failures leave through outputError() as a RenderError with the output code.
 */
#include "PendingOutput.h"
#include "RenderError.h"

namespace render
{
    namespace
    {
        [[noreturn]] void outputError (const juce::String& message)
        {
            throw RenderError (ExitCode::output, message.toStdString());
        }
    }

    PendingOutput::PendingOutput (const juce::File& target)
        : targetFile (target),
          temporary (target)
    {
        const auto folder = targetFile.getParentDirectory();

        if (targetFile.isDirectory())
            outputError ("the output is a folder, not a file: " + targetFile.getFullPathName());
        if (! folder.isDirectory())
            outputError ("the folder for the output does not exist: " + targetFile.getFullPathName());
        if (! folder.hasWriteAccess())
            outputError ("no permission to write into the output's folder: " + targetFile.getFullPathName());
    }

    std::unique_ptr<juce::FileOutputStream> PendingOutput::createStream()
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

        if (! stream->openedOk())
            outputError ("cannot create a file beside the output: " + stream->getStatus().getErrorMessage()
                         + ": " + targetFile.getFullPathName());

        return stream;
    }

    void PendingOutput::write (const juce::MemoryBlock& data)
    {
        auto stream = createStream();

        // flush() returns nothing, so the comma expression flushes first and then asks for the
        // status. That catches a failure that shows only when the buffered bytes reach the disk.
        if (! stream->write (data.getData(), data.getSize()) || (stream->flush(), stream->getStatus().failed()))
            outputError ("writing failed: " + targetFile.getFullPathName());
    }

    void PendingOutput::commit()
    {
        if (! temporary.getFile().existsAsFile())
            outputError ("nothing was written for the output: " + targetFile.getFullPathName());

        if (! temporary.overwriteTargetFileWithTemporary())
            outputError ("cannot move the finished output into place: " + targetFile.getFullPathName());
    }
}
