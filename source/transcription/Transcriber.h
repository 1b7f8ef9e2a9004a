#pragma once

#include "fretlark/transcription/FeatureAnalyser.h"

#include <cstdint>
#include <vector>

namespace fretlark::transcription
{
// What the transcription takes from the plug-in's settings.
struct Settings
{
    int lowestNote = 28, highestNote = 88; // the allowed note range
    float gateLevel = 0.004f; // the level under which the string counts as quiet
    float sensitivity = 1.5f; // the pick-strength curve's factor
    bool bends = false; // follow bends, vibrato and slides with the pitch wheel
    int bendRange = 2; // semitones of a full wheel
};

struct PitchWheel
{
    int64_t sample;
    int value; // 0 .. 16383, 8192 centred
};

struct Note
{
    int64_t start = 0, end = 0; // input samples: the pick's first, and the first after the note
    int note = 0, velocity = 0;
    std::vector<PitchWheel> wheel; // with bends on: the pitch around the note, from its start
};

// Offline transcription of a monophonic DI guitar. It sees the whole
// recording before it decides, so a note is dated to its pick and named from
// its steady part rather than as soon as two analyses agree.
class Transcriber
{
public:
    Transcriber (double sampleRate, const Settings& settings);

    // Samples already multiplied by the input gain and limited to -4..4.
    void push (const float* samples, int count) { analyser.push (samples, count); }

    // Ends the input; the notes in time order, none overlapping.
    std::vector<Note> finish();

    // Velocity 1..127 of a pick peaking at this level, on the live path's curve.
    static int velocityForPeak (float peak, float sensitivity);

private:
    Settings settings;
    FeatureAnalyser analyser;
};

// The notes that features hold.
std::vector<Note> findNotes (const Features& features, const Settings& settings);
} // namespace fretlark::transcription
