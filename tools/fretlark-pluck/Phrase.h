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

// The fretting hand rocking the pitch either side of the note.
struct Vibrato
{
    double semitones = 0.0; // the swing's peak either way
    double hz = 0.0;
    double after = 0.0; // seconds into the note before it starts
};

struct Pluck
{
    double start = 0.0; // seconds into the phrase
    int note = 0; // MIDI note number
    double rings = 0.0; // seconds until the fretting hand damps the string
    float strength = 0.0f;
    PitchMove move;
    Vibrato vibrato;
    bool legato = false; // hammered on or pulled off the ringing string, not picked
    bool muted = false; // palm-muted: dull and short
};

// What a real pickup hears besides the string.
struct Noises
{
    double humHz = 0.0; // mains hum, with its harmonics
    float humLevel = 0.0f;
    float pickNoise = 0.0f; // the pick's click on the string, scaled by each pick's strength
    float fretNoise = 0.0f; // the fretting hand: finger squeaks, fret clicks, damping thumps
};

struct Phrase
{
    std::vector<Pluck> plucks;
    Noises noises;
};

// Reads a phrase description: one pluck a line, "#" starts a comment.
//   START NOTE RINGS PICK [bend|slide SEMITONES after SECONDS over SECONDS]
//                         [vibrato SEMITONES at HZ after SECONDS] [legato] [mute]
// for example "3.50 G3 1.30 0.85 bend +2 after 0.30 over 0.25". A legato note
// is hammered on or pulled off, PICK then being how firmly. Lines that start
// with a word set the phrase's noises, each at most once:
//   hum HZ LEVEL | picknoise LEVEL | fretnoise LEVEL   (levels from 0 to 1)
// Plucks must come in time order. False with the line's number and what is
// wrong there.
bool parsePhrase (const juce::String& text, Phrase& phrase, juce::String& error);

// Plays the phrase on one string, mono, each pluck cutting the one before as
// a player's single-note line does; a short silence follows the last.
juce::AudioBuffer<float> playPhrase (const Phrase& phrase, double sampleRate);
} // namespace fretlark::pluck
