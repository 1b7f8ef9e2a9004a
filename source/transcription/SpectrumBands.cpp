/*
 * Lays out a fixed grid of frequency bands and reduces each spectrum to one 8-bit level per band.
 * lowerEdge and bandOf describe the same grid from opposite sides, so a change to one needs its
 * match in the other. BandPooling turns the edges into bin ranges once, and pool then only scans
 * those ranges.
 */
#include "fretlark/transcription/SpectrumBands.h"

#include "fretlark/transcription/Features.h"

#include <algorithm>
#include <cmath>

namespace fretlark::transcription
{
namespace
{
constexpr int linearBands = 16, firstSemitoneNote = 68; // G#4: a semitone is 24 Hz wide there
constexpr double linearWidth = 24.0; // Hz

double semitoneFloor() { return noteFrequency (firstSemitoneNote - 0.5); }

double lowerEdge (int band)
{
    return band < linearBands ? semitoneFloor() - linearWidth * (linearBands - band)
                              : noteFrequency (firstSemitoneNote + (band - linearBands) - 0.5);
}
} // namespace

int bandOf (double hz)
{
    // Zero hertz takes this branch, so the logarithm below never meets it. 400 Hz lies 3.5 Hz
    // under the floor of about 403.5 and gives band 15; 440 Hz gives 17 below.
    if (hz < semitoneFloor())
        return std::max (-1, linearBands - 1 - (int) std::floor ((semitoneFloor() - hz) / linearWidth));
    const double note = 69.0 + 12.0 * std::log2 (hz / 440.0);
    return std::min (spectrumBands, linearBands + (int) std::floor (note + 0.5 - firstSemitoneNote));
}

// Under a Hann window a full-scale sine centred on a bin reaches a quarter of the span, which this
// scale brings to 1.
BandPooling::BandPooling (double binHz, int binCount, int span) : scale (4.0f / (float) std::max (1, span))
{
    for (int b = 0; b < spectrumBands; ++b)
    {
        const double lo = lowerEdge (b), hi = lowerEdge (b + 1);
        // The bins whose centres lie in the band, or the one nearest its
        // centre where the band is narrower than a bin.
        const int centre = (int) std::lround (0.5 * (lo + hi) / binHz);
        // A bin exactly on a shared edge goes to the upper band only.
        const int from = (int) std::ceil (lo / binHz), to = (int) std::ceil (hi / binHz) - 1;
        first[(size_t) b] = std::clamp (std::min (from, centre), 0, binCount - 1);
        last[(size_t) b] = std::clamp (std::max (to, centre), 0, binCount - 1);
    }
}

void BandPooling::pool (const std::vector<std::complex<float>>& spectrum, Bands& bands) const
{
    for (size_t b = 0; b < (size_t) spectrumBands; ++b)
    {
        float most = 0.0f;
        for (int k = first[b]; k <= last[b]; ++k)
            most = std::max (most, std::norm (spectrum[(size_t) k]));
        // norm is already squared, hence the factor 10 and the squared scale. Silence comes out
        // near -300 dB and clamps to step 0; 0 dB gives step 220.
        const float db = 10.0f * std::log10 (most * scale * scale + 1e-30f);
        bands[b] = (uint8_t) std::clamp (std::lround ((db - bandFloorDb) / bandStepDb), 0L, 255L);
    }
}
} // namespace fretlark::transcription
