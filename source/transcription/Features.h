#pragma once

#include "fretlark/transcription/SpectrumBands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fretlark::transcription
{
// The notes the analysis looks for, as the live tracker limits them: the
// lowest from 24 to 80, the highest at most 96 and above the lowest.
struct NoteRange
{
    int lowest, highest;
};

inline int lowestAllowed (int lowestNote) { return std::clamp (lowestNote, 24, 80); }

inline NoteRange noteRange (int lowestNote, int highestNote)
{
    const int lowest = lowestAllowed (lowestNote);
    return { lowest, highestNote > lowest ? std::min (highestNote, 96) : lowest + 1 };
}

// A (fractional) MIDI note's frequency in Hz, in double: lags and partials
// are placed by it to a fraction of a sample or a bin.
inline double noteFrequency (double note) { return 440.0 * std::exp2 ((note - 69.0) / 12.0); }

// What the analysis keeps of a recording: a few floats per millisecond, so a
// long file costs little memory and the note decisions can look both ways.
struct Features
{
    struct PitchFrame
    {
        float pitch = 0.0f; // fractional MIDI note; 0 when no period was found
        float aperiodicity = 1.0f; // normalised difference at the period, 0 (periodic) .. 1
        // From the span's spectrum against the one a span before: what rose.
        float added = 0.0f; // the MIDI note whose partials rose the most; 0 for none
        float addedShare = 0.0f; // how strongly it rose, against the strongest note of the span: 0 .. 1
        // The rise of each one's own partials, apart from the other's, as addedShare.
        float addedApart = 0.0f; // the added note's, apart from the period's
        float periodRise = 0.0f; // the period's note's, apart from the added note's
    };

    double sampleRate = 48000.0;
    int frameLength = 48; // input samples per envelope frame (about 1 ms)
    std::vector<float> peaks; // largest |x| of each envelope frame
    std::vector<float> sharpness; // mean squared first difference of each frame: pick and fret clicks
    std::vector<float> brightness; // mean squared second difference: a fresh attack's overtones

    int framesPerPitch = 4; // envelope frames between two pitch frames
    int64_t pitchDelay = 0; // input samples from a pitch frame's centre to its end
    std::vector<PitchFrame> pitch; // pitch frame i ends with envelope frame (i + 1) * framesPerPitch - 1
    // Each pitch frame's span as the note model reads it, where the analyser
    // was asked for them; none otherwise, so what the note model alone needs
    // costs the take's capture nothing.
    std::vector<Bands> bands;

    int64_t frameStart (int64_t frame) const { return frame * frameLength; }

    // Input samples between two pitch frames.
    int64_t pitchHop() const { return (int64_t) framesPerPitch * frameLength; }

    // The input sample at the centre of a pitch frame's analysis span.
    int64_t pitchCentre (int64_t index) const { return (index + 1) * pitchHop() - pitchDelay; }
};
} // namespace fretlark::transcription
