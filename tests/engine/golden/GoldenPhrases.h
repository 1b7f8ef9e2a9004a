#pragma once

// Guitar phrases like the tracking evaluation's corpus (a chromatic run,
// legato, bends, vibrato, slides, re-picks, palm mutes, an arpeggiated line),
// played on our string model, and the MIDI events the note engine gives for
// them. Their committed event lists hold the note engine's behaviour where a
// table of cases cannot reach: the tracker, the input followers and the note
// decision working together on real strings.

#include "TimedEvent.h"
#include "fretlark/engine/Engine.h"

#include <string>
#include <vector>

namespace quillon::test
{

// One note: picked, or hammered on or pulled off the ringing string, with the
// pitch moves a player's fretting hand makes inside it.
struct Pluck
{
    double start; // seconds into the phrase
    int note;
    double rings; // seconds until the fretting hand damps the string
    float strength; // 0 to 1
    bool legato = false;
    bool muted = false;
    double bend = 0.0; // semitones reached, gliding from bendAfter over bendOver seconds
    int slide = 0; // frets slid, fret by fret, over the same span
    double bendAfter = 0.0, bendOver = 0.0;
    double vibrato = 0.0; // semitones either way, from bendAfter on
    double vibratoHz = 0.0;
};

struct GoldenPhrase
{
    std::string name; // also the name of its event file, with ".events"
    double rate;
    Engine::Controls controls;
    std::vector<Pluck> plucks;
};

const std::vector<GoldenPhrase>& goldenPhrases();

// The phrase on one string at its rate, with half a second of silence after.
std::vector<float> play (const GoldenPhrase& phrase);

// The events the engine gives for the phrase, run sample by sample as block
// processing runs it with one snapshot.
std::vector<TimedEvent> engineEvents (const GoldenPhrase& phrase);

} // namespace quillon::test
