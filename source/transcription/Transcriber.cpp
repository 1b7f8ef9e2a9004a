/*
 * Joins the streaming analyser to the note search: finish takes the features gathered so far and
 * passes them to findNotes with the settings kept at construction.
 */
#include "fretlark/transcription/Transcriber.h"

#include "fretlark/engine/Engine.h"

namespace fretlark::transcription
{
Transcriber::Transcriber (double sampleRate, const Settings& s)
    : settings (s), analyser (sampleRate, s.lowestNote, s.highestNote)
{
}

std::vector<Note> Transcriber::finish() { return findNotes (analyser.take(), settings); }

int Transcriber::velocityForPeak (float peak, float sensitivity)
{
    return quillon::Engine::velocityOf (quillon::Engine::pickStrength (sensitivity, peak));
}
} // namespace fretlark::transcription
