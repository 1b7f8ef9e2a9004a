#pragma once

#include "fretlark/engine/Engine.h"
#include "fretlark/transcription/Transcriber.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace fretlark
{
// What the transcription takes from the plug-in's settings.
transcription::Settings transcriptionSettings (const quillon::Engine::Controls& controls);

// Transcribed notes as MIDI on a channel, time stamped in seconds: each
// note-on at its pick, preceded with bends on by a centred pitch wheel, then
// its pitch wheel, then its note-off. A note that follows on another's last
// sample takes over before that one is let go, so a synth plays a legato
// change as one.
juce::MidiMessageSequence midiForNotes (const std::vector<transcription::Note>& notes,
                                        double sampleRate,
                                        bool bends,
                                        int channel);

// "2.0 s", "12 min 5 s", "10 h 0 min 3 s".
juce::String durationText (double seconds);
} // namespace fretlark
