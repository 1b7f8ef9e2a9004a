#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace fretlark::transcription
{
// A compact spectrum per pitch frame for the note model: magnitudes on a
// grid that is the same at every sample rate, 24 Hz wide up to G#4 (where
// the transform's bins are no finer) and a semitone wide, centred on each
// note, from there to A#7, under the analysis's low-pass. In 8 bits of
// half a decibel each, so a long take's capture stays small.
constexpr int spectrumBands = 55;
using Bands = std::array<uint8_t, spectrumBands>;

constexpr float bandStepDb = 0.5f; // decibels per step
constexpr float bandFloorDb = -110.0f; // level of step 0, a full-scale sine's partial reading about 0 dB

// The band a frequency falls in, -1 below the lowest and spectrumBands above the highest.
int bandOf (double hz);

// The level in decibels a band's step stands for.
inline float bandDb (uint8_t step) { return bandFloorDb + bandStepDb * (float) step; }

// Max-pools a spectrum's bins into the bands.
class BandPooling
{
public:
    // binHz: the spectrum's bin spacing; span: the analysed samples, whose
    // Hann window scales a sine's bin.
    BandPooling (double binHz, int binCount, int span);

    void pool (const std::vector<std::complex<float>>& spectrum, Bands& bands) const;

private:
    std::array<int, spectrumBands> first{}, last{}; // bins [first, last] of each band
    float scale = 1.0f;
};
} // namespace fretlark::transcription
