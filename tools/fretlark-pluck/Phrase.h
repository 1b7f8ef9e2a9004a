#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace fretlark::pluck
{
// A change of pitch while a note rings: a bend glides, a slide steps fret by fret.
struct PitchMove
{
    enum Kind
    {
        none,
        bend,
        slide
    };

    Kind kind = none;
    double semitones = 0.0;
    double after = 0.0; // seconds into the note
    double duration = 0.0; // seconds the move takes
};

struct Pluck
{
    double start = 0.0; // seconds into the phrase
    int note = 0; // MIDI note number
    double rings = 0.0; // seconds until the fretting hand damps the string
    float strength = 0.0f;
    PitchMove move;
};

// Reads a phrase description: one pluck a line, "#" starts a comment.
//   START NOTE RINGS PICK [bend|slide SEMITONES after SECONDS over SECONDS]
// for example "3.50 G3 1.30 0.85 bend +2 after 0.30 over 0.25". Plucks must
// come in time order. False with the line's number and what is wrong there.
bool parsePhrase (const juce::String& text, std::vector<Pluck>& plucks, juce::String& error);

// Plays the phrase on one string, mono, each pluck cutting the one before as
// a player's single-note line does; a short silence follows the last.
juce::AudioBuffer<float> playPhrase (const std::vector<Pluck>& plucks, double sampleRate);
} // namespace fretlark::pluck
