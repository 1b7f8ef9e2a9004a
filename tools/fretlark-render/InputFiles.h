#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace fretlark::render
{
// The checks every input file passes before its contents are read: it is a
// file, not empty, and readable. False with a one-line reason.
bool isReadableFile (const juce::File& file, juce::String& error);

// Reads a Standard MIDI File into one sequence of its channel messages, time
// stamped in seconds through the file's own tempo map. False with a reason.
bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& events, juce::String& error);
} // namespace fretlark::render
