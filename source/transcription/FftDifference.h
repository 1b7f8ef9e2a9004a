#pragma once

#include <complex>
#include <vector>

namespace fretlark::transcription
{
// The squared-difference function of a window against itself shifted,
//   d(tau) = sum over j < window of (x[j] - x[j + tau])^2,  tau = 0 .. maxLag,
// computed as e(0) + e(tau) - 2 r(tau) with the energies e from running sums
// and the cross term r by one complex FFT of two real sequences, so an
// analysis costs two transforms instead of window x maxLag products.
class FftDifference
{
public:
    FftDifference (int window, int maxLag);

    int window() const { return windowLength; }
    int maxLag() const { return lagLimit; }
    int span() const { return windowLength + lagLimit; } // samples one analysis reads

    // samples holds span() samples, oldest first; difference receives
    // maxLag() + 1 values. Returns the window's energy e(0).
    double compute (const float* samples, float* difference);

    // The last computed function between whole lags (0 < lag < maxLag), its
    // cross term read from the spectrum: at a bright string's period a
    // whole-sample lag misses the dip, which a fair comparison of two
    // candidate periods cannot afford.
    double at (double lag) const;

    // The last span's spectrum under a Hann window, bins 0 .. size / 2 of a
    // size-point transform: the span's transform comes with the difference,
    // and the window is a three-tap filter across its bins.
    void spanSpectrum (std::vector<std::complex<float>>& spectrum) const;
    int transformSize() const { return size; }

private:
    void transform (bool inverse);

    int windowLength, lagLimit, size = 1, bits = 0;
    std::vector<std::complex<float>> data, twiddles;
    std::vector<int> reversed;
    std::vector<double> energies;
    std::vector<std::complex<float>> cross; // conj (A) x B, bins 0 .. size / 2
    std::vector<std::complex<float>> spanBins; // B, bins 0 .. size / 2
};
} // namespace fretlark::transcription
