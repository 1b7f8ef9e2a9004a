#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace fretlark::render
{
struct InputAudio
{
    juce::AudioBuffer<float> samples; // one or two channels, never empty
    double sampleRate = 0.0;
};

// Reads a whole WAV or AIFF file, mono or stereo. False with a one-line reason.
bool readAudioFile (const juce::File& file, InputAudio& audio, juce::String& error);

// Reads a Standard MIDI File into one sequence of its channel messages, time
// stamped in seconds through the file's own tempo map. False with a reason.
bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& events, juce::String& error);
} // namespace fretlark::render
