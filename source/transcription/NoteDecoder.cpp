/*
 * Turns pick and sounding log-odds per frame and note into a list of notes that do not overlap,
 * scoring paths forwards and then walking back from the best end. push holds frames in a ring
 * until pickApart later ones have come, keeps only the picks that peak, and hands the delayed
 * frame to step, which advances the scores and logs where each came from. finish pushes padding
 * frames of its own and reads the logs backwards, so it belongs once, after the last push.
 */
#include "fretlark/transcription/NoteDecoder.h"

#include <algorithm>
#include <limits>

namespace fretlark::transcription
{
namespace
{
#include "fretlark/transcription/NoteDecodingCosts.inc"

// So large that adding ordinary log-odds or costs leaves the float unchanged, which is why the
// exact comparisons with it below still hold after a sum.
constexpr float impossible = NoteDecoder::unasked;
} // namespace

const DecodingCosts& DecodingCosts::builtIn()
{
    // Read by position, so the table must keep the member order of DecodingCosts.
    static const DecodingCosts chosen{ noteDecodingCosts[0],       noteDecodingCosts[1], noteDecodingCosts[2],
                                       (int) noteDecodingCosts[3], noteDecodingCosts[4], noteDecodingCosts[5] };
    return chosen;
}

NoteDecoder::NoteDecoder (NoteRange r, const DecodingCosts& c)
    : range (r), costs (c), notes (r.highest - r.lowest + 1), words ((r.highest - r.lowest + 1 + 63) / 64)
{
    // With pickApart 6 the ring holds 13 frames: the one judged, six before it and six after.
    const auto ringFrames = (size_t) (2 * costs.pickApart + 1);
    pickedRing.assign (ringFrames * (size_t) notes, impossible);
    soundingRing.assign (ringFrames * (size_t) notes, costs.absent);
    picks.assign ((size_t) notes, impossible);
    sounds.assign ((size_t) notes, impossible);
    nextSounds.resize ((size_t) notes);
    pickOdds.resize ((size_t) notes);
}

void NoteDecoder::push (const float* picked, const float* sounding)
{
    const auto ringFrames = (int64_t) (2 * costs.pickApart + 1);
    const auto slot = (size_t) (pushed % ringFrames) * (size_t) notes;
    std::copy (picked, picked + notes, pickedRing.begin() + (std::ptrdiff_t) slot);
    std::copy (sounding, sounding + notes, soundingRing.begin() + (std::ptrdiff_t) slot);
    ++pushed;
    if (pushed <= costs.pickApart)
        return;

    // The frame pickApart back now has its frames after it.
    const auto frame = pushed - 1 - costs.pickApart;
    const auto at = (size_t) (frame % ringFrames) * (size_t) notes;
    for (int n = 0; n < notes; ++n)
    {
        const float odds = pickedRing[at + (size_t) n];
        // The strict test is needed beside the floor, because pickFloor defaults to the unasked
        // value itself and would let it through.
        bool peak = odds > impossible && odds >= costs.pickFloor;
        for (int64_t other = std::max<int64_t> (0, frame - costs.pickApart); peak && other < pushed; ++other)
        {
            const float there = pickedRing[(size_t) (other % ringFrames) * (size_t) notes + (size_t) n];
            // A tie with an earlier frame fails, so a run of equal odds gives one pick, at its
            // first frame.
            peak = there < odds || (there == odds && other >= frame);
        }
        pickOdds[(size_t) n] = peak ? odds : impossible;
    }
    step (pickOdds.data(), soundingRing.data() + at);
}

void NoteDecoder::step (const float* picked, const float* sounding)
{
    // The best note sounding in the frame before.
    int best = -1;
    float bestSound = impossible;
    for (int n = 0; n < notes; ++n)
        if (sounds[(size_t) n] > bestSound)
        {
            best = n;
            bestSound = sounds[(size_t) n];
        }
    bestSoundingBefore.push_back (best < 0 ? 255 : (uint8_t) best);

    uint8_t flags = 0;
    const float silenceFromNote = bestSound - costs.end;
    if (silenceFromNote > silence)
        flags |= 1;
    // Both ways out of a note use the scores of the frame before. With silence -5, the best note
    // 0, pick 4 and end 2, a pick starts from -4 and silence becomes -2, and both flags are set.
    const float pickFrom = std::max (silence, bestSound) - costs.pick;
    if (bestSound > silence)
        flags |= 2;
    fromSounding.push_back (flags);

    const auto base = soundingFromPick.size();
    soundingFromPick.resize (base + (size_t) words, 0);
    for (int n = 0; n < notes; ++n)
    {
        const float fromPick = picks[(size_t) n];
        const float held = sounds[(size_t) n];
        // A pick lasts one frame and leads only to its own note sounding; on a tie the note is
        // taken as held.
        if (fromPick > held)
            soundingFromPick[base + (size_t) (n / 64)] |= uint64_t{ 1 } << (n % 64);
        nextSounds[(size_t) n] = std::max (fromPick, held) + sounding[n];
    }
    for (int n = 0; n < notes; ++n)
        picks[(size_t) n] = picked[n] > impossible ? pickFrom + costs.pickWeight * picked[n] : impossible;
    std::swap (sounds, nextSounds);
    silence = std::max (silence, silenceFromNote);

    // Scores kept near zero, so a long take keeps their precision.
    float top = silence;
    for (int n = 0; n < notes; ++n)
        top = std::max ({ top, sounds[(size_t) n], picks[(size_t) n] });
    silence -= top;
    for (int n = 0; n < notes; ++n)
    {
        // Only differences between scores matter, but an impossible one must stay exactly at its
        // marker, so it is not shifted.
        sounds[(size_t) n] = sounds[(size_t) n] > impossible ? sounds[(size_t) n] - top : impossible;
        picks[(size_t) n] = picks[(size_t) n] > impossible ? picks[(size_t) n] - top : impossible;
    }
}

std::vector<DecodedNote> NoteDecoder::finish()
{
    // The frames still waiting for frames after them.
    std::vector<float> none ((size_t) notes, impossible), absent ((size_t) notes, costs.absent);
    const auto waiting = std::min<int64_t> (pushed, costs.pickApart);
    for (int64_t i = 0; i < waiting; ++i)
        push (none.data(), absent.data());
    const auto frames = (int64_t) fromSounding.size();

    // Back from the best end: 0 silence, 1 a pick, 2 sounding, with its note.
    int state = 0, note = -1;
    // Strict comparisons from here on let silence win a tie.
    float best = silence;
    for (int n = 0; n < notes; ++n)
    {
        if (sounds[(size_t) n] > best)
            state = 2, note = n, best = sounds[(size_t) n];
        if (picks[(size_t) n] > best)
            state = 1, note = n, best = picks[(size_t) n];
    }

    std::vector<DecodedNote> found;
    // A pick on the last frame has no sounding frame after it to report it during the walk, so it
    // is added here.
    if (state == 1)
        found.push_back ({ frames - 1, frames, range.lowest + note });
    int64_t end = frames;
    for (auto t = frames - 1; t >= 0; --t)
    {
        // At each t the state is that of frame t, and the logs tell the one at t - 1. Silence at
        // 21 after a note picked at 10 sets end to 21; the pick bit at 11 then gives pick 10, end
        // 21.
        const auto flags = fromSounding[(size_t) t];
        if (state == 2)
        {
            const auto word = (size_t) t * (size_t) words + (size_t) (note / 64);
            if ((soundingFromPick[word] >> (note % 64)) & 1)
            {
                state = 1;
                found.push_back ({ t - 1, end, range.lowest + note });
            }
        }
        else if (state == 1)
        {
            if (flags & 2)
            {
                // The new pick's frame ends the note it cut off, so the two notes meet without a
                // gap.
                end = t;
                state = 2;
                note = bestSoundingBefore[(size_t) t];
            }
            else
                state = 0;
        }
        else if (flags & 1)
        {
            end = t;
            state = 2;
            note = bestSoundingBefore[(size_t) t];
        }
    }
    // The walk found the last note first.
    std::reverse (found.begin(), found.end());
    return found;
}
} // namespace fretlark::transcription
