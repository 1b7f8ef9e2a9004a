#pragma once

#include "fretlark/transcription/FeatureView.h"

namespace fretlark::transcription
{
// With bends on: the note's pitch around its name as pitch-wheel values,
// from the pitch frames [first, last) whose centres lie inside the note.
void followWheel (const FeatureView& view, Note& note, size_t first, size_t last);
} // namespace fretlark::transcription
