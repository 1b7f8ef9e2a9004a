#pragma once

#include "fretlark/transcription/FeatureView.h"

#include <cstdint>
#include <vector>

namespace fretlark::transcription
{
// A burst is judged against the most of the 25 ms that end 2 ms before it:
// long enough to hold a few periods of the lowest string, with the gap
// keeping the burst's own first frames out (set on the tuning group).
constexpr int baselineFrames = 25, baselineGap = 2; // envelope frames

// The first stage: the envelope frames where a pick may begin a note, in time
// order. A pick or a fret click is a burst of sharpness (squared first
// difference) well above the most the ringing string had just before, or,
// on a re-pick that neither clicks nor grows louder, fresh overtones; a pick
// under a ringing note that does neither shows as a note's partials rising
// afresh in the spectrum.
std::vector<int64_t> findOnsetCandidates (const FeatureView& view);

// Fresh overtones anywhere in a burst's first frames: the string was picked
// afresh rather than merely clicked.
bool freshAttack (const FeatureView& view, int64_t onsetFrame);
} // namespace fretlark::transcription
