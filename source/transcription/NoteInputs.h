#pragma once

#include "fretlark/transcription/Features.h"

#include <array>
#include <vector>

namespace fretlark::transcription
{
// What the note model reads for one note at one pitch frame: the note's own
// partials (and those half a partial between, which only a note an octave
// down has) over frames before and after it, the loudest band, the period's
// relation to the note, and the pick's click and level rise in the envelope.
// The same reading feeds training (tools/transcription-features) and the
// transcription, so the two cannot differ.
constexpr int noteInputCount = 108;

class NoteInputs
{
public:
    explicit NoteInputs (const Features& features);

    // The pitch frames with bands: none where the analyser was not asked for them.
    size_t frames() const { return features.bands.size(); }

    void fill (size_t frame, int note, float* inputs) const;

    // The notes worth asking the model about at a frame, those whose
    // partials are strongest with the notes the period names, in [range];
    // none where the frame is silent.
    void candidates (size_t frame, NoteRange range, std::vector<int>& notes) const;

private:
    float bandLevel (int64_t frame, int band) const; // dB; the floor outside the recording or the grid
    float bandAmplitude (int64_t frame, int band) const; // linear, the floor's 1
    float topLevel (int64_t frame) const;
    void envelopeCues (int64_t frame, float* cues) const;

    const Features& features;
    std::vector<float> tops; // the loudest band of each pitch frame, dB
};
} // namespace fretlark::transcription
