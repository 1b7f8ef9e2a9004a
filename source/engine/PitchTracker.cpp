#include "fretlark/engine/PitchTracker.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quillon
{

namespace
{
    constexpr double twoPi = 6.283185307179586476925;
    constexpr double antiAliasCornerHz = 2600.0;
    constexpr double silenceEnergy = 1.0e-10;
    constexpr float interpolationFloor = 1.0e-9f;

    constexpr int ringMask = PitchTracker::ringSize - 1;
    constexpr int lowestNoteFloor = 24;
    constexpr int lowestNoteCeiling = 80;
    constexpr int highestNoteCeiling = 96;
    constexpr int shortestLagFloor = 3;
    constexpr float confidenceFloor = 0.65f;
    constexpr float confidenceCeiling = 0.995f;

    constexpr PitchTracker::Result notReady {};
    constexpr PitchTracker::Result silent { true, false, 0.0f, 0.0f };

    // Eight independent partial sums keep the double additions out of one
    // long dependency chain; the result differs from a single running sum only
    // by double rounding.
    constexpr int partialSums = 8;
    static_assert (PitchTracker::windowSize % partialSums == 0);

    double noteFrequency (int note)
    {
        return 440.0 * std::pow (2.0, (note - 69) / 12.0);
    }

    double addPartialSums (const double* partial)
    {
        return ((partial[0] + partial[1]) + (partial[2] + partial[3]))
             + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
    }

    // Squares in float, summed in double.
    double sumOfSquares (const float* samples)
    {
        double partial[partialSums] {};

        for (int j = 0; j < PitchTracker::windowSize; j += partialSums)
            for (int k = 0; k < partialSums; ++k)
                partial[k] += (double) (samples[j + k] * samples[j + k]);

        return addPartialSums (partial);
    }
}

void PitchTracker::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lowpassCoefficient = 1.0 - std::exp (-twoPi * antiAliasCornerHz / sampleRate);

    // Below 12 kHz every input sample becomes one decimated sample; the step
    // is kept at 1 there so that the phase does not grow without end.
    decimationStep = std::min (1.0, analysisRate / sampleRate);
    reset();
}

double PitchTracker::analysedRate() const
{
    // Below 12 kHz nothing is decimated, so the ring holds samples at the
    // input's own rate.
    return std::min (sampleRate, analysisRate);
}

void PitchTracker::reset()
{
    std::fill (std::begin (ring), std::end (ring), 0.0f);
    writeIndex = 0;
    filled = 0;
    hopCounter = 0;
    hopNumber = 0;
    fastDifference.reset();
    decimationPhase = 0.0;
    lowpass1 = 0.0;
    lowpass2 = 0.0;
    dcLevel = 0.0;
}

PitchTracker::Result PitchTracker::analyseWindow (int lowestNote, int highestNote, float requiredConfidence)
{
    ++hopNumber;

    // The samples stored before the newest, as far as the ring holds them.
    const int history = filled - 1;

    if (history < minimumHistory)
        return notReady;

    const auto range = lagRangeFor (lowestNote, highestNote, history);

    if (range.longestLag <= range.shortestLag + 2)
        return notReady;

    copyAnalysedSamples();

    if (sumOfSquares (analysedSamples) < silenceEnergy)
        return silent;

    computeNormalisedDifference (range.longestLag);
    return pickPitch (range, requiredConfidence);
}

PitchTracker::LagRange PitchTracker::lagRangeFor (int lowestNote, int highestNote, int history) const
{
    const int lo = std::clamp (lowestNote, lowestNoteFloor, lowestNoteCeiling);
    const int hi = highestNote > lo ? std::min (highestNote, highestNoteCeiling) : lo + 1;

    // A semitone of margin on both sides; never further back than the history
    // behind the window reaches.
    const double rate = analysedRate();
    const int lagForLowest = (int) std::ceil (rate / noteFrequency (lo - 1));
    const int lagForHighest = (int) std::floor (rate / noteFrequency (hi + 1));
    const int storedLags = history - windowSize;

    return { lo, hi,
             std::max (lagForHighest, shortestLagFloor),
             std::min (lagForLowest, std::min (storedLags, maxLag)) };
}

void PitchTracker::copyAnalysedSamples()
{
    // In two runs, each without a wrap, from the newest sample back.
    const int newest = (writeIndex - 1) & ringMask;
    const int beforeWrap = std::min (newest + 1, analysedLength);

    for (int j = 0; j < beforeWrap; ++j)
        analysedSamples[j] = ring[newest - j];

    for (int j = beforeWrap; j < analysedLength; ++j)
        analysedSamples[j] = ring[newest - j + ringSize];
}

void PitchTracker::computeNormalisedDifference (int longestLag)
{
    // Every lag from 1, also those below the shortest: the interpolation may
    // need the neighbour just below it.
    double differences[maxLag + 1];

    if (differenceOverride != nullptr)
        differenceOverride (analysedSamples, longestLag, differences);
    else
        fastDifference.compute (analysedSamples, hopNumber, longestLag, differences);

    normaliseDifferences (differences, longestLag, normalisedDifference);
}

PitchTracker::Result PitchTracker::pickPitch (const LagRange& range, float requiredConfidence) const
{
    const float threshold = 1.0f - std::clamp (requiredConfidence, confidenceFloor, confidenceCeiling);

    int lag = range.shortestLag;

    while (lag < range.longestLag && ! (normalisedDifference[lag] < threshold))
        ++lag;

    if (lag == range.longestLag)
        return silent;

    // Down to the bottom of the dip, so a slope just under the threshold does
    // not stand for the period.
    while (lag + 1 < range.longestLag && normalisedDifference[lag + 1] < normalisedDifference[lag])
        ++lag;

    const float before = normalisedDifference[lag - 1];
    const float bottom = normalisedDifference[lag];
    const float after = normalisedDifference[lag + 1];
    const float curvature = before - 2.0f * bottom + after;
    const float shift = std::abs (curvature) > interpolationFloor
                          ? std::clamp (0.5f * (before - after) / curvature, -0.5f, 0.5f)
                          : 0.0f;

    const float period = (float) lag + shift;
    const auto pitch = (float) (69.0 + 12.0 * std::log2 ((analysedRate() / period) / 440.0));
    const bool voiced = std::isfinite (pitch)
                     && (float) range.lowestNote - 0.5f <= pitch
                     && pitch <= (float) range.highestNote + 0.5f;

    return { true, voiced, pitch, 1.0f - bottom };
}

} // namespace quillon
