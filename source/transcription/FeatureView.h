#pragma once

#include "fretlark/transcription/Transcriber.h"

#include <cstdint>
#include <vector>

namespace fretlark::transcription
{
// The pick's peak is looked for in its first 30 ms: a plucked string's level
// tops within that (a physical fact of the pick; the tuning group agrees).
constexpr int attackFrames = 30; // envelope frames

// Semitones a voiced pitch frame may lie from its run's note, so vibrato
// stays inside a run (set on the tuning group's vibrato phrases).
constexpr float runTolerance = 0.6f;

// What every stage of the note finder reads of the features under the
// plug-in's settings: where a period is clear enough to be a note, levels
// over a stretch of frames, and the pick's click.
class FeatureView
{
public:
    FeatureView (const Features& f, const Settings& s);

    const Features& features;
    const Settings& settings;
    const NoteRange allowed; // the notes looked for

    // The largest of values[from, to), within the recording; 0 for none.
    static float largest (const std::vector<float>& values, int64_t from, int64_t to);

    // Under this a burst is too faint to judge against silence.
    float burstFloor() const { return 1e-12f + 1e-4f * settings.gateLevel * settings.gateLevel; }

    // Input samples of a pick's click, which no pitch analysis should see.
    int64_t clickLength() const { return features.frameLength * 3; }

    // A clear period in the range, above the gate: mains hum under it is no note.
    bool voiced (size_t index) const;

    // The string above the gate in the envelope frames that end a pitch frame.
    bool audible (size_t index) const;

    // Voiced and close to a steady note.
    bool settled (size_t index, int semitone) const;

    // The median pitch of the voiced pitch frames in [first, last); 0 for none.
    float medianPitch (int64_t first, int64_t last) const;

    // The largest peak of the pick's attack from this envelope frame on.
    float peakFrom (int64_t frame) const { return largest (features.peaks, frame, frame + attackFrames); }

    // Pitch frames that one analysis span covers.
    size_t spanFrames() const;
};

float median (std::vector<float> values);

// The tracker can slip to a harmonic or a subharmonic of the string,
// mostly in the attack, and a note ringing on under the next one makes
// their common period, up to ten of the new note's; a legato step is
// never one of these.
bool harmonicallyRelated (int step);
} // namespace fretlark::transcription
