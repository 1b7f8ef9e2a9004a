/*
 * Hands the tests the editor's own controls and a little of its export state. The controls are
 * returned by reference, so a click or a changed value acts on the live editor and not on a copy.
 * It owns nothing, so neither it nor a reference taken from it may be used once the editor is
 * destroyed.
 */
#pragma once

#include "PluginEditor.h"

// Reaches the editor's controls, as a user sees them, for the tests.
struct QuillonEditorInspector
{
    explicit QuillonEditorInspector (QuillonEditor& e) : editor (e) {}

    // The index is passed on unchecked here, as in the other indexed accessors; the caller keeps
    // it in range.
    juce::Slider& control (size_t index) { return editor.controls[index].slider; }
    const char* label (size_t index) const { return editor.controls[index].label; }
    juce::Slider& stepper (size_t index) { return editor.steppers[index]; }
    QuillonPad& pad() { return editor.pad; }
    juce::TooltipWindow& tooltips() { return editor.tooltips; }

    juce::ComboBox& presetBox() { return editor.presetBox; }
    juce::ComboBox& sourceBox() { return editor.sourceBox; }
    juce::ComboBox& inputBox() { return editor.inputBox; }
    juce::ComboBox& shapeBox() { return editor.shapeBox; }
    juce::ComboBox& intervalBox() { return editor.intervalBox; }
    juce::ComboBox& rateBox() { return editor.rateBox; }

    juce::ToggleButton& sendMidiButton() { return editor.sendMidiButton; }
    juce::ToggleButton& sendBendsButton() { return editor.sendBendsButton; }
    juce::ToggleButton& holdButton() { return editor.holdButton; }
    juce::ToggleButton& recordButton() { return editor.recordButton; }
    juce::ToggleButton& arpButton() { return editor.arpButton; }

    juce::TextButton& panicButton() { return editor.panicButton; }
    juce::TextButton& clearButton() { return editor.clearButton; }
    juce::TextButton& exportButton() { return editor.exportButton; }
    juce::TextButton& transcribedExportButton() { return editor.transcribedExportButton; }
    juce::TextButton& routingButton() { return editor.routingButton; }
    juce::TextButton& learnButton (size_t index) { return editor.learnButtons[index]; }

    // Null while the editor holds no file chooser, which is how tests tell whether a save dialog
    // was opened. The editor keeps ownership.
    juce::FileChooser* chooser() { return editor.chooser.get(); }
    // A run counts as going on for as long as the editor holds its transcription object, so this
    // turns false only when the editor lets go of it.
    bool isTranscribing() const { return editor.transcription != nullptr; }
    juce::String exportConfirmation() const { return editor.exportConfirmation(); }

    QuillonEditor& editor;
};
