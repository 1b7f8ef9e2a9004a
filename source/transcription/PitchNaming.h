#pragma once

#include "fretlark/transcription/NoteSegments.h"

#include <vector>

namespace fretlark::transcription
{
// The third stage: the note a segment's part sounds. A part is named from its
// steady pitch; a pick into a note that still rings is named again from what
// the pick added to the spectrum, where the period reads the two notes' mixture.

// The steady pitch of a part's runs (the first its own, the rest a harmonic
// slip away or a bend's target), of a pick whose attack peaked at attackPeak.
int nameOf (const FeatureView& view, const std::vector<Run>& runs, float attackPeak);

// What a pick added, read from the first analyses that lie wholly after its
// click: the note most of them name with most of its partials new, and how
// strongly its own partials and the period's own rose.
struct Added
{
    int note = 0; // 0 where no note rose clearly
    float share = 0.0f, addedOwn = 0.0f, periodOwn = 0.0f;
};

Added addedBy (const FeatureView& view, size_t first);

// Whether most analyses after the pick found a period, steady or not: a
// mixture of notes in the range, where a string above the range reads as no
// period at all.
bool mixtureAfter (const FeatureView& view, size_t first);

// Whether the note before rings clearly into this segment's pick: only then
// can it mix with the new one.
bool ringsIntoPick (const FeatureView& view, const NoteSegment& segment);

// Whether the period names a subharmonic of the note the pick added: that
// note rose strongly and the period's own partials (apart from its) not at
// all, as where a mixture's common period or a slip reads the period.
bool periodIsSubharmonic (int named, const Added& added);

// The note to name where the period names `named` while `last` rings; where
// no period held (`named` 0), the added note, or 0 for none.
int nameUnder (int named, int last, const Added& added);

// The note to name for the first part of a pick into a note that rings: as
// nameUnder, checked against the loosely periodic analyses of the mixture
// after the pick (from pitch frame `first`).
int nameAfterPick (const FeatureView& view, size_t first, int named, int last, const Added& added);
} // namespace fretlark::transcription
