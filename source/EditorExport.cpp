/*
 * Takes a MIDI export from button to confirmation, for the recorded take and for the notes
 * transcribed from it. Both routes stop recording, open the shared asynchronous save dialog and
 * continue in the finish method handed to it. The plain take is written there and then on the
 * message thread, while a transcription runs in a BackgroundExport whose callback returns to the
 * editor. The transcription pointer doubles as the running flag: while it is set, no second
 * transcription starts. A successful write on either route ends in confirmExport.
 */
#include "PluginEditor.h"

namespace
{
const char* const transcribedExportTitle = "Fretlark transcribed export";

// Many desktops without a session manager never make ~/Documents, and a
// dialog proposing a missing folder fails only when the user saves.
juce::File exportFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return folder;
}
} // namespace

void QuillonEditor::exportTake (std::function<void (bool written)> afterwards)
{
    // Kept in a member because the dialog returns later; finishExport takes it out again and calls
    // it.
    afterExport = std::move (afterwards);

    // Recording stops at once, even if the user then cancels.
    processor.set (QuillonProcessor::record, 0.0f);
    askForExportFile ("Export your guitar performance as MIDI", proposedExportFile(), &QuillonEditor::finishExport);
}

void QuillonEditor::exportTranscribedTake()
{
    if (transcription != nullptr)
        return;

    // As with the take: what is exported is what was recorded until now.
    processor.set (QuillonProcessor::record, 0.0f);
    askForExportFile ("Export the notes transcribed from your guitar as MIDI",
                      proposedTranscribedExportFile(),
                      &QuillonEditor::finishTranscribedExport);
}

void QuillonEditor::askForExportFile (const juce::String& title,
                                      const juce::File& proposed,
                                      void (QuillonEditor::*finish) (const juce::File&))
{
    // Held by the editor because launchAsync returns at once and the chooser must live for as long
    // as its dialog is open.
    chooser = std::make_unique<juce::FileChooser> (title, proposed, "*.mid", true, false, nullptr);

    const auto dialogFlags = juce::FileBrowserComponent::saveMode
                       | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;

    // The dialog can outlast the editor, so the callback holds a SafePointer, which turns null
    // when the editor is deleted, and then does nothing.
    chooser->launchAsync (dialogFlags,
                          [editor = juce::Component::SafePointer<QuillonEditor> (this), finish] (const juce::FileChooser& finished)
                          {
                              if (editor != nullptr)
                                  (editor->*finish) (finished.getResult());
                          });
}

void QuillonEditor::finishExport (const juce::File& chosen)
{
    // Emptied before use, so the callback runs once for its export and may itself store a new one.
    // A cancelled dialog gives an empty File, and the callback then hears false.
    const auto afterwards = std::exchange (afterExport, {});
    bool written = false;

    if (chosen != juce::File())
    {
        const auto events = processor.takeCount();
        const auto file = midiFileFor (chosen);
        juce::String error;
        written = processor.exportMidi (file, error);
        if (written)
            confirmExport (file, events);
        else
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Fretlark MIDI export", error, {}, nullptr, nullptr);
    }

    if (afterwards)
        afterwards (written);
}

// Said in the take's panel while the take stays as it was written.
void QuillonEditor::confirmExport (const juce::File& written, int events)
{
    // The event count ties the message to the take as written. With 120 events exported,
    // exportConfirmation shows the text while the take still counts 120 and returns an empty
    // string at 121.
    processor.takeWasExported (events);
    exportedTo = "WROTE " + written.getFileName() + " IN " + written.getParentDirectory().getFullPathName();
    exportedEvents = events;
    repaint();
}

juce::String QuillonEditor::exportConfirmation() const
{
    return exportedEvents == processor.takeCount() ? exportedTo : juce::String();
}

void QuillonEditor::finishTranscribedExport (const juce::File& chosen)
{
    // Tested again although exportTranscribedTake tested it, because time passes while the dialog
    // is open. Replacing a running BackgroundExport here would block the window until its work
    // ended.
    if (chosen == juce::File() || transcription != nullptr)
        return;

    // The first function runs on the export thread, so it captures the processor and a copy of the
    // file but not the editor. The second runs on the message thread, where the SafePointer can be
    // tested. The event count is taken now, at the start, so events recorded during the
    // transcription make the confirmation lapse.
    transcription = std::make_unique<BackgroundExport> (
        [&owner = processor, file = midiFileFor (chosen)] (const BackgroundExport::Progress& progress)
        {
            BackgroundExport::Outcome outcome;
            outcome.written = owner.exportTranscribedMidi (file, outcome.error, outcome.notice, progress);
            return outcome;
        },
        [editor = juce::Component::SafePointer<QuillonEditor> (this),
         file = midiFileFor (chosen),
         events = processor.takeCount()] (const BackgroundExport::Outcome& outcome)
        {
            if (editor == nullptr)
                return;
            if (outcome.written)
                editor->confirmExport (file, events);
            editor->showTranscribedExportOutcome (outcome);
        });
    showTranscriptionProgress();
}

void QuillonEditor::showTranscribedExportOutcome (const BackgroundExport::Outcome& outcome)
{
    // Destroys the export whose callback is running. That works because the posted call owns its
    // function and outcome, and the destructor only has to wait for a thread that has finished its
    // work. The reset comes before the progress update, which reads the null pointer as idle and
    // restores the button's text.
    transcription.reset();
    showTranscriptionProgress();

    if (! outcome.written)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, transcribedExportTitle, outcome.error, {}, nullptr, nullptr);
    else if (outcome.notice.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, transcribedExportTitle, outcome.notice, {}, nullptr, nullptr);
}

// While a transcription runs its button is lit and tells how far it is;
// clicking it then starts nothing.
void QuillonEditor::showTranscriptionProgress()
{
    const bool running = transcription != nullptr;
    transcribedExportButton.setToggleState (running, juce::dontSendNotification);
    transcribedExportButton.setButtonText (
        running ? "TRANSCRIBING " + juce::String (juce::roundToInt (transcription->fractionDone() * 100.0)) + " %"
                : transcribedExportText);
}

juce::File QuillonEditor::proposedExportFile() { return exportFolder().getChildFile ("Fretlark-guitar.mid"); }

juce::File QuillonEditor::proposedTranscribedExportFile() { return exportFolder().getChildFile ("Fretlark-transcribed.mid"); }

juce::File QuillonEditor::midiFileFor (const juce::File& chosen)
{
    // Replaces an extension or adds a missing one: both "solo" and "solo.txt" become "solo.mid".
    return chosen.withFileExtension ("mid");
}
