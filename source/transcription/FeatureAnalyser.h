#pragma once

#include "fretlark/transcription/Features.h"
#include "fretlark/transcription/FftDifference.h"
#include "fretlark/transcription/SpectralCues.h"

#include <cstdio>

namespace fretlark::transcription
{
// Streams a recording into Features: the envelope frames, and every 4 ms a
// pitch estimate (a YIN analysis of the decimated signal) over the note range
// with the spectral cues of the same span.
class FeatureAnalyser
{
public:
    // withBands: keep each pitch frame's compact spectrum too, for the note model.
    FeatureAnalyser (double sampleRate, int lowestNote, int highestNote, bool withBands = false);

    // Appends to features kept elsewhere, which the caller has room reserved
    // in: a capture that runs beside the audio fills its store without
    // growing it. Its recording, rate and timing fields are set here.
    FeatureAnalyser (double sampleRate, int lowestNote, int highestNote, Features& destination);

    void push (const float* samples, int count);

    // Pushes mono float32 samples in native byte order read from a stream to
    // its end, as the evaluation's and training's tools are fed them.
    void pushAll (std::FILE* samples);

    // Hands over what was gathered; a partly filled last frame is dropped.
    Features take();

private:
    void endFrame();
    void analysePitch();
    float lowpassed (float x);
    int descend (int lag, int longest) const; // to the bottom of the normalised dip at lag
    double refined (int lag) const; // the dip's bottom between whole lags

    Features own;
    Features& features;

    int inFrame = 0;
    float framePeak = 0.0f, frameSharpness = 0.0f, frameBrightness = 0.0f, previous = 0.0f, previousStep = 0.0f;

    int decimation = 1, decimationPhase = 0;
    double stages[2][5] {}; // two biquads: b0, b1, b2, a1, a2
    double states[2][2] {};
    std::vector<float> ring; // decimated samples, a power of two long
    int64_t decimated = 0;

    FftDifference fftDifference;
    SpectralCues cues;
    BandPooling pooling;
    bool keepBands = false;
    std::vector<float> span, difference, normalised;
    std::vector<std::complex<float>> spectrum;
    int shortestLag = 2;
    double analysisRate = 12000.0;
};
} // namespace fretlark::transcription
