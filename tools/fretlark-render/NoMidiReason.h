#pragma once

#include "PluginProcessor.h"

namespace fretlark::render
{
// Why a run generated no MIDI at all, as the settings explain it: MIDI output
// switched off, a MIDI control source that leaves the guitar untracked, a MIDI
// input without notes, or else a guitar too quiet for the tracking gate.
enum class NoteSource
{
    tracked, // the live path follows the guitar
    midiFile, // --midi-in
    transcribed // --transcribe
};
juce::String noMidiReason (const QuillonProcessor& processor, const juce::String& inputName, NoteSource source);
} // namespace fretlark::render
