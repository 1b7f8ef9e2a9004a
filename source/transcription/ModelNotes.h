#pragma once

#include "NoteDecoder.h"
#include "NoteModel.h"
#include "Transcriber.h"

namespace fretlark::transcription
{
// The notes the note model finds in features: its odds for the candidate
// notes of every pitch frame, decoded over the whole take, each pick then
// placed to the millisecond by the pick's click in the envelope frames.
std::vector<Note> findModelNotes (const Features& features, const Settings& settings, const NoteModel& model,
                                  const DecodingCosts& costs);

// The model's odds for every note of the range at every pitch frame, as the
// decoding reads them (NoteDecoder::unasked and the absent cost where the
// model was not asked), for the stages tool and training.
struct FrameOdds
{
    std::vector<float> picked, sounding; // frames x notes of the range
};
FrameOdds modelOdds (const Features& features, const Settings& settings, const NoteModel& model,
                     const DecodingCosts& costs);
} // namespace fretlark::transcription
