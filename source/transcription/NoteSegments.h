#pragma once

#include "fretlark/transcription/FeatureView.h"

#include <cstdint>
#include <vector>

namespace fretlark::transcription
{
// Voiced pitch frames that stay near one semitone.
struct Run
{
    size_t first, last; // pitch frame indices
    int semitone;
    int frames;
};

// The second stage's unit: what one pick sounds until the next pick or the
// string falls quiet, split where it was hammered or pulled to a new note.
struct NoteSegment
{
    struct Part
    {
        int64_t start; // input samples: the pick's first, or where the legato step lies
        std::vector<Run>
            runs; // the steady runs that sound in it, the first one the part's own; none where no period held
    };

    int64_t onsetFrame; // the envelope frame of the pick
    int64_t start, end; // input samples: the pick's first, and the first after its sound
    size_t first, last; // the pitch frames [first, last) read in it
    std::vector<Part> parts; // in time order, at least one

    int64_t partEnd (size_t part) const { return part + 1 < parts.size() ? parts[part + 1].start : end; }
};

// The second stage: each onset candidate's sound, in time order. A candidate
// too soon before the next gives no segment; one with no steady pitch gives a
// single part without runs.
std::vector<NoteSegment> findNoteSegments (const FeatureView& view, const std::vector<int64_t>& onsets);
} // namespace fretlark::transcription
