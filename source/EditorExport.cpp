#include "PluginEditor.h"

void QuillonEditor::exportTake()
{
    // Recording stops at once, even if the user then cancels.
    processor.set (QuillonProcessor::record, 0.0f);

    chooser = std::make_unique<juce::FileChooser> (
        "Export your guitar performance as MIDI", proposedExportFile(), "*.mid", true, false, nullptr);

    const auto dialogFlags = juce::FileBrowserComponent::saveMode
                       | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;

    chooser->launchAsync (dialogFlags,
                          [editor = juce::Component::SafePointer<QuillonEditor> (this)] (const juce::FileChooser& finished)
                          {
                              if (editor != nullptr)
                                  editor->finishExport (finished.getResult());
                          });
}

void QuillonEditor::finishExport (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    juce::String error;
    if (! processor.exportMidi (midiFileFor (chosen), error))
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Fretlark MIDI export", error, {}, nullptr, nullptr);
}

juce::File QuillonEditor::proposedExportFile()
{
    // Many desktops without a session manager never make ~/Documents, and a
    // dialog proposing a missing folder fails only when the user saves.
    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return folder.getChildFile ("Fretlark-guitar.mid");
}

juce::File QuillonEditor::midiFileFor (const juce::File& chosen)
{
    return chosen.withFileExtension ("mid");
}
