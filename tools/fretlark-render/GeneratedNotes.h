#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace fretlark::render
{
struct GeneratedNote
{
    int number = 0;
    int channel = 1;
    int velocity = 0;
    double start = 0.0; // seconds
    double length = 0.0; // seconds; a note still on at the end runs to the end
};

struct GeneratedBend
{
    double seconds = 0.0;
    int channel = 1;
    double semitones = 0.0;
};

struct GeneratedNotes
{
    std::vector<GeneratedNote> notes; // in order of their starts
    std::vector<GeneratedBend> bends; // every pitch-wheel message, centred ones too
    bool bent = false; // some bend left the centre
};

// Pairs the generated note-ons with their note-offs and reads the pitch wheel
// in semitones of the given bend range.
GeneratedNotes collectNotes (const juce::MidiMessageSequence& generated, double endSeconds, int bendRangeSemitones);

// "E2", "C#4": middle C is C4, as guitarists count.
juce::String noteName (int number);
} // namespace fretlark::render
