#pragma once

#include "fretlark/transcription/FeatureView.h"

namespace fretlark::transcription
{
// Mains hum: a pitch at 50 or 60 Hz or a low harmonic of either, at a level
// that neither decays as a string's nor swells as a player's.
bool isHum (const FeatureView& view, const Note& note);
} // namespace fretlark::transcription
