#pragma once

#include "fretlark/engine/DifferenceFunction.h"

#include <algorithm>
#include <cmath>

namespace quillon
{

// Monophonic pitch tracker for a clean guitar: decimates to 12 kHz (below
// that, takes the input as it is) and every 48 decimated samples analyses the
// newest 256 with a cumulative-mean-normalised difference function.
class PitchTracker
{
public:
    struct Result
    {
        bool ready = false;
        bool voiced = false;
        float pitch = 0.0f;
        float confidence = 0.0f;
    };

    static constexpr double analysisRate = 12000.0;
    static constexpr int ringSize = 1024;
    static constexpr int windowSize = 256;
    static constexpr int hopSize = 48;
    static constexpr int maxLag = 400;
    static constexpr int minimumHistory = 275;

    void prepare (double newSampleRate);
    void reset();
    Result process (float sample, int lowestNote, int highestNote, float requiredConfidence);

    float ring[ringSize] {};
    float normalisedDifference[maxLag + 1] {};
    int writeIndex = 0;
    int filled = 0;
    int hopCounter = 0;
    double sampleRate = 48000.0;
    double decimationPhase = 0.0;
    double lowpass1 = 0.0;
    double lowpass2 = 0.0;
    double dcLevel = 0.0;
    double lowpassCoefficient = 0.2;

    // Tests put the plain direct sums here to compare the tracker's results
    // with; while it is empty, the analysis uses its own faster method.
    DifferenceFunction differenceOverride = nullptr;

private:
    struct LagRange
    {
        int lowestNote, highestNote, shortestLag, longestLag;
    };

    double analysedRate() const;
    static float limitInput (float sample);
    bool filterAndDecimate (float limitedSample);
    bool storeDecimatedSample();
    Result analyseWindow (int lowestNote, int highestNote, float requiredConfidence);
    LagRange lagRangeFor (int lowestNote, int highestNote, int history) const;
    void copyAnalysedSamples();
    void computeNormalisedDifference (int longestLag);
    Result pickPitch (const LagRange& range, float requiredConfidence) const;

    // The window and its lagged copies, newest first and unwrapped from the
    // ring, so that the difference loops run over contiguous memory.
    static constexpr int analysedLength = FastDifferenceFunction::samplesNeeded;
    float analysedSamples[analysedLength] {};
    static_assert (FastDifferenceFunction::windowSize == windowSize && FastDifferenceFunction::hopSize == hopSize);
    static_assert (FastDifferenceFunction::lagLimit >= maxLag && analysedLength >= windowSize + maxLag && analysedLength <= ringSize);

    FastDifferenceFunction fastDifference;
    long long hopNumber = 0; // analyses attempted since the reset

    // What decimationPhase advances by per input sample.
    double decimationStep = analysisRate / 48000.0;
};

// Most input samples only pass through the filters and into the ring, so that
// part is inline; the analysis comes with every 48th decimated sample.
inline PitchTracker::Result PitchTracker::process (float sample, int lowestNote, int highestNote, float requiredConfidence)
{
    if (! filterAndDecimate (limitInput (sample)) || ! storeDecimatedSample())
        return {};

    return analyseWindow (lowestNote, highestNote, requiredConfidence);
}

inline float PitchTracker::limitInput (float sample)
{
    constexpr float inputLimit = 4.0f;

    if (! std::isfinite (sample))
        return 0.0f;

    return std::clamp (sample, -inputLimit, inputLimit);
}

inline bool PitchTracker::filterAndDecimate (float limitedSample)
{
    constexpr double dcCoefficient = 0.001;

    // Worked out in locals, so that each state is one short chain of
    // arithmetic from sample to sample.
    const double dc = dcLevel + dcCoefficient * (limitedSample - dcLevel);
    const double withoutDc = limitedSample - dc;
    const double first = lowpass1 + lowpassCoefficient * (withoutDc - lowpass1);
    const double second = lowpass2 + lowpassCoefficient * (first - lowpass2);
    const double phase = decimationPhase + decimationStep;

    dcLevel = dc;
    lowpass1 = first;
    lowpass2 = second;

    if (phase < 1.0)
    {
        decimationPhase = phase;
        return false;
    }

    decimationPhase = phase - 1.0;
    return true;
}

// Stores the newest decimated sample; true when an analysis is due.
inline bool PitchTracker::storeDecimatedSample()
{
    ring[writeIndex] = (float) lowpass2;
    writeIndex = (writeIndex + 1) & (ringSize - 1);
    filled = std::min (filled, ringSize - 1) + 1;

    if (hopCounter < hopSize - 1)
    {
        ++hopCounter;
        return false;
    }

    hopCounter = 0;
    return true;
}

} // namespace quillon
