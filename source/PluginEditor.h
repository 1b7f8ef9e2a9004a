#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BackgroundExport.h"
#include "OtherInputWatch.h"
#include "PluginProcessor.h"
#include "ProportionalSizing.h"
#include "QuillonPad.h"

#include <array>
#include <memory>
#include <vector>

// Fretlark's window: every control bound to its parameter, the sound chooser,
// the learn and take buttons and the morph pad, laid out on a 1100 x 760
// design canvas that is scaled to the window.
class QuillonEditor : public juce::AudioProcessorEditor,
                      public juce::Timer
{
public:
    explicit QuillonEditor (QuillonProcessor& owner);
    ~QuillonEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Stops recording and asks where to write the take; afterwards, if given,
    // hears whether a file was written.
    void exportTake (std::function<void (bool written)> afterwards = {});

    // CLEAR TAKE: asks first when the take holds events no export has written.
    void clearTakeAsking();

    // The save dialog's last step: writes the take to the chosen file, made a
    // .mid file, and warns if that fails. An empty file means cancelled.
    void finishExport (const juce::File& chosen);
    static juce::File midiFileFor (const juce::File& chosen);

    // Stops recording and asks where to write the notes the transcription
    // finds in the guitar recorded with the take.
    void exportTranscribedTake();

    // That save dialog's last step: starts transcribing into the chosen file,
    // made a .mid file, on a thread of its own, and shows what came of it
    // when it is done. Nothing starts while a transcription runs, or when
    // the dialog was cancelled.
    void finishTranscribedExport (const juce::File& chosen);

    // Where the save dialogs start: Fretlark-guitar.mid or
    // Fretlark-transcribed.mid in a folder that exists, the user's documents
    // folder or else the home folder.
    static juce::File proposedExportFile();
    static juce::File proposedTranscribedExportFile();

    static constexpr int designWidth = 1100;
    static constexpr int designHeight = 760;

    // In the standalone's window, which the editor fills: the canvas keeps
    // its proportions, scaled to fit and centred on the background, and the
    // corner resizer keeps them too. A plug-in's editor stretches with its
    // host's window instead. The standalone's editor does this from the start.
    void keepProportions();
    bool keepsProportions() const { return proportional; }

    // While the standalone's window lays out its content, the editor takes
    // the size it is given: the window's size was decided before, by its
    // constrainer or by the window manager.
    void followWindow (bool following) { proportionalSizing.followingWindow = following; }

    // The canvas's place in the editor: its design units scaled to the
    // editor's size, in each direction on its own or, keeping proportions,
    // alike and centred.
    juce::AffineTransform designToWindow() const;

    // The title of the panel that holds the input chooser.
    static constexpr auto trackingPanelTitle = "01 / TRACK YOUR GUITAR";

    // While the tracked channel of a stereo input has been silent for a few
    // seconds and the other one carries the guitar: what to choose instead,
    // and where. Empty otherwise.
    juce::String otherInputPointer() const;

private:
    struct Control
    {
        QuillonProcessor::Parameter parameter;
        const char* label;
        juce::Slider slider;
    };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    enum class SliderKind
    {
        linear,
        rotary,
        stepper
    };

    void addSlider (juce::Slider& slider, SliderKind kind, QuillonProcessor::Parameter parameter);
    void toggleLearning (int target);
    void showRoutingHelp();
    void askForExportFile (const juce::String& title,
                           const juce::File& proposed,
                           void (QuillonEditor::*finish) (const juce::File&));
    void showTranscribedExportOutcome (const BackgroundExport::Outcome& outcome);
    void showTranscriptionProgress();
    void showSoundInForce();
    void clearTake();
    void confirmExport (const juce::File& written, int events);
    juce::String exportConfirmation() const;

    static constexpr auto transcribedExportText = "TRANSCRIBED .MID";

    QuillonProcessor& processor;
    juce::LookAndFeel_V4 look;
    QuillonPad pad;
    std::array<Control, 15> controls;
    std::array<juce::Slider, 6> steppers;
    juce::ComboBox presetBox, sourceBox, inputBox, shapeBox, intervalBox, rateBox;
    juce::ToggleButton sendMidiButton { "SEND MIDI" }, sendBendsButton { "SEND BENDS" }, holdButton { "HOLD" },
        recordButton { "RECORD TAKE" }, arpButton { "ARPEGGIATOR" };
    juce::TextButton panicButton { "PANIC / ALL NOTES OFF" }, clearButton { "CLEAR TAKE" },
        exportButton { "EXPORT .MID" }, transcribedExportButton { transcribedExportText },
        routingButton { "MIDI ROUTING" };
    std::array<juce::TextButton, 4> learnButtons;
    std::vector<std::unique_ptr<SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<ComboBoxAttachment>> boxAttachments;
    std::vector<std::unique_ptr<ButtonAttachment>> buttonAttachments;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<BackgroundExport> transcription; // while one runs
    std::function<void (bool written)> afterExport;
    OtherInputWatch otherInput;
    ProportionalSizing proportionalSizing;
    bool proportional = false;
    // Where the last export went, said while the take stays as it was written.
    juce::String exportedTo;
    int exportedEvents = -1;
    juce::TooltipWindow tooltips { this, 650 };

    // Lets the tests reach the controls as a user would see them.
    friend struct QuillonEditorInspector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillonEditor)
};
