#pragma once

#include "Transcriber.h"

#include "PluginProcessor.h"

#include <functional>

namespace fretlark::render
{
// Reads a recording once, as the processor would track it (its input
// channel, input gain and note range), and transcribes it offline. The notes
// come back as the MIDI input that plays them on the processor, time stamped
// in seconds. progress hears the fraction of the recording analysed after
// each block. False with a one-line reason when the file cannot be read or
// the run is interrupted.
bool transcribeRecording (const QuillonProcessor& processor,
                          const juce::File& file,
                          int blockSize,
                          const std::function<void (double fractionDone)>& progress,
                          juce::MidiMessageSequence& notes,
                          juce::String& error);

// The notes as MIDI input: each note-on at its pick, preceded with bends on by
// a centred pitch wheel, then its pitch wheel, then its note-off. A note that
// follows on another's last sample takes over before that one is let go, so
// the synth plays a legato change as one.
juce::MidiMessageSequence midiForNotes (const std::vector<transcription::Note>& notes, double sampleRate, bool bends);
} // namespace fretlark::render
