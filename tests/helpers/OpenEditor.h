#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The editor as a host holds it: made by the processor, and on closing the
// processor is told before the window goes, as the plug-in wrappers do.
struct EditorCloser
{
    void operator() (juce::AudioProcessorEditor* editor) const
    {
        editor->processor.editorBeingDeleted (editor);
        delete editor;
    }
};

using OpenEditor = std::unique_ptr<juce::AudioProcessorEditor, EditorCloser>;

inline OpenEditor openEditor (juce::AudioProcessor& processor)
{
    return OpenEditor { processor.createEditorIfNeeded() };
}
