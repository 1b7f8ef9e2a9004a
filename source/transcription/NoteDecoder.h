#pragma once

#include "fretlark/transcription/Features.h"

#include <cstdint>
#include <vector>

namespace fretlark::transcription
{
// What the decoding charges, in the model's log-odds: chosen on the
// validation split by training.
struct DecodingCosts
{
    float pick = 4.0f; // a new pick, from silence or over a sounding note
    float end = 2.0f; // a sounding note falling silent
    float absent = -6.0f; // a note's sounding log-odds where the model was not asked
    int pickApart = 6; // pitch frames: a pick counts only where its odds peak over as many each side
    float pickWeight = 1.0f; // a pick's odds against a frame's sounding odds
    // The least pick log-odds a pick may have: a note whose odds say "no
    // pick" is not picked for the sounding odds that follow it.
    float pickFloor = unaskedOdds;
    static constexpr float unaskedOdds = -1e30f;
    static const DecodingCosts& builtIn();
};

struct DecodedNote
{
    int64_t pick, end; // pitch frames: the pick's, and the first after the note
    int note;
};

// The monophonic notes over the whole take: a Viterbi path through silence,
// the pick of a note (one frame) and that note sounding, where a new pick can
// follow a sounding note at once (a re-pick, or a note picked over a ringing
// one). Fed one frame at a time; a frame's pick counts only where its odds
// are the highest of the frames around it, so a pick seen over a few frames
// is one pick.
class NoteDecoder
{
public:
    NoteDecoder (NoteRange range, const DecodingCosts& costs);

    // A note's pick odds where the model was not asked: no pick there.
    static constexpr float unasked = DecodingCosts::unaskedOdds;

    // The log-odds for every note of the range, lowest first.
    void push (const float* picked, const float* sounding);

    std::vector<DecodedNote> finish();

private:
    void step (const float* picked, const float* sounding);

    NoteRange range;
    DecodingCosts costs;
    int notes;
    std::vector<float> pickedRing, soundingRing; // the last 2 pickApart + 1 frames' odds
    int64_t pushed = 0;

    float silence = 0.0f;
    std::vector<float> picks, sounds, nextSounds; // path scores
    std::vector<float> pickOdds; // the frame's picks that peak
    std::vector<uint8_t> bestSoundingBefore; // per frame: the best sounding note the frame before, 255 for none
    std::vector<uint8_t> fromSounding; // per frame: bit 0 silence came from a note, bit 1 a pick did
    std::vector<uint64_t> soundingFromPick; // per frame and note: the sounding note's frame followed its pick
    int words;
};
} // namespace fretlark::transcription
