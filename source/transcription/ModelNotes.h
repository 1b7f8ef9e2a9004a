#pragma once

#include "fretlark/transcription/NoteDecoder.h"
#include "fretlark/transcription/NoteModel.h"
#include "fretlark/transcription/Transcriber.h"

namespace fretlark::transcription
{
// The notes the note model finds in features: its odds for the candidate
// notes of every pitch frame, decoded over the whole take, each pick then
// placed to the millisecond by the pick's click in the envelope frames. A
// second note finder beside findNotes, for the evaluation to weigh; it reads
// the bands, so the features must come from an analyser asked for them.
std::vector<Note>
findModelNotes (const Features& features, const Settings& settings, const NoteModel& model, const DecodingCosts& costs);
} // namespace fretlark::transcription
