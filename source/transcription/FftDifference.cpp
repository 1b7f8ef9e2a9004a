/*
 * Computes a squared-difference function by FFT and keeps enough of that run to answer finer
 * questions about the same span. The constructor fixes the transform size and fills the tables.
 * compute transforms the samples, turns the result into a cross-correlation spectrum in place and
 * transforms back, storing the running energies, that spectrum and the span's own bins on the way.
 * at and spanSpectrum read these, so they describe the latest compute call, which must come first.
 */
#include "fretlark/transcription/FftDifference.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fretlark::transcription
{
FftDifference::FftDifference (int window, int maxLag)
    : windowLength (std::max (1, window)), lagLimit (std::max (1, maxLag))
{
    // The size must hold the window shifted by the largest lag, or the circular correlation would
    // wrap round to the span's start. A window of 300 and a lag limit of 200 give size 512 and
    // bits 9.
    while (size < windowLength + lagLimit)
    {
        size *= 2;
        ++bits;
    }

    data.resize ((size_t) size);
    twiddles.resize ((size_t) size / 2);
    for (int k = 0; k < size / 2; ++k)
        twiddles[(size_t) k] = std::polar (1.0f, (float) (-2.0 * M_PI * k / size));

    reversed.resize ((size_t) size);
    for (int i = 0; i < size; ++i)
    {
        // Mirrors the low bits of i: with 3 bits, 1 (001) becomes 4 (100).
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        reversed[(size_t) i] = r;
    }
    energies.resize ((size_t) (windowLength + lagLimit + 1));
    cross.resize ((size_t) size / 2 + 1);
    spanBins.resize ((size_t) size / 2 + 1);
}

// Works in place: bit-reversed reordering, then butterflies of doubling length. Neither direction
// divides by size, so callers scale the inverse's result themselves.
void FftDifference::transform (bool inverse)
{
    auto* z = reinterpret_cast<float*> (data.data()); // interleaved real, imaginary
    const auto* w = reinterpret_cast<const float*> (twiddles.data());
    for (int i = 0; i < size; ++i)
        if (i < reversed[(size_t) i])
            std::swap (data[(size_t) i], data[(size_t) reversed[(size_t) i]]);

    // Plain arithmetic rather than std::complex products, which check for
    // infinities on every multiplication.
    const float sign = inverse ? -1.0f : 1.0f;
    // One twiddle table serves every pass by striding: with size 8, the pass with half 2 uses
    // entries 0 and 2.
    for (int half = 1, stride = size / 2; half < size; half *= 2, stride /= 2)
    {
        for (int start = 0; start < size; start += 2 * half)
        {
            for (int k = 0; k < half; ++k)
            {
                const float wr = w[2 * k * stride], wi = sign * w[2 * k * stride + 1];
                float* a = z + 2 * (start + k);
                float* b = z + 2 * (start + k + half);
                const float tr = wr * b[0] - wi * b[1], ti = wr * b[1] + wi * b[0];
                b[0] = a[0] - tr;
                b[1] = a[1] - ti;
                a[0] += tr;
                a[1] += ti;
            }
        }
    }
}

double FftDifference::compute (const float* samples, float* difference)
{
    const int n = span();

    // The window in the real part, the whole span in the imaginary part.
    for (int i = 0; i < size; ++i)
        data[(size_t) i] = { i < windowLength ? samples[i] : 0.0f, i < n ? samples[i] : 0.0f };
    transform (false);

    // Split the two spectra and form conj (A) x B, the cross-correlation's:
    // with Z = A + iB, A = (Z[k] + Z*[-k]) / 2 and B = (Z[k] - Z*[-k]) / 2i.
    auto* z = reinterpret_cast<float*> (data.data());
    for (int k = 0; k <= size / 2; ++k)
    {
        // Bin -k modulo size; the mask works because size is a power of two. Bins 0 and size / 2
        // are their own mirrors. Both bins are read in full before the writes below replace them.
        const int m = (size - k) & (size - 1);
        const float zr = z[2 * k], zi = z[2 * k + 1], mr = z[2 * m], mi = -z[2 * m + 1];
        const float ar = 0.5f * (zr + mr), ai = 0.5f * (zi + mi);
        const float br = 0.5f * (zi - mi), bi = -0.5f * (zr - mr);
        const float pr = ar * br + ai * bi, pi = ar * bi - ai * br;
        z[2 * k] = pr;
        z[2 * k + 1] = pi;
        z[2 * m] = pr;
        z[2 * m + 1] = -pi;
        cross[(size_t) k] = { pr, pi };
        spanBins[(size_t) k] = { br, bi };
    }
    transform (true);

    // energies[i] is the sum of the first i squares, so the energy of any stretch is one
    // subtraction.
    energies[0] = 0.0;
    for (int i = 0; i < n; ++i)
        energies[(size_t) i + 1] = energies[(size_t) i] + (double) samples[i] * samples[i];

    const double e0 = energies[(size_t) windowLength];
    const double scale = 1.0 / size;
    for (int tau = 0; tau <= lagLimit; ++tau)
    {
        const double shifted = energies[(size_t) (tau + windowLength)] - energies[(size_t) tau];
        const double value = e0 + shifted - 2.0 * scale * data[(size_t) tau].real();
        // Rounding can push a near-perfect match slightly below zero, which a sum of squares
        // cannot be.
        difference[tau] = (float) std::max (0.0, value);
    }
    difference[0] = 0.0f;
    return e0;
}
void FftDifference::spanSpectrum (std::vector<std::complex<float>>& spectrum) const
{
    const int half = size / 2;
    spectrum.resize ((size_t) half + 1);
    // The spectrum of a real sequence mirrors: bin -1 is bin 1 conjugated.
    const auto bin = [this, half] (int k)
    { return k < 0 ? std::conj (spanBins[(size_t) -k]) : k > half ? std::conj (spanBins[(size_t) (2 * half - k)]) : spanBins[(size_t) k]; };
    // These taps are the window 0.5 - 0.5 cos (2 pi n / size), which runs over the whole
    // transform, zero padding included.
    for (int k = 0; k <= half; ++k)
        spectrum[(size_t) k] = 0.5f * bin (k) - 0.25f * (bin (k - 1) + bin (k + 1));
}

double FftDifference::at (double lag) const
{
    lag = std::clamp (lag, 0.0, (double) lagLimit);

    // The correlation is real, so its half spectrum gives it at any lag.
    const double step = 2.0 * M_PI * lag / size;
    const double turnReal = std::cos (step), turnImaginary = std::sin (step);
    double phaseReal = 1.0, phaseImaginary = 0.0; // e^(i step k), turned once a bin
    double correlation = cross[0].real();
    for (int k = 1; k <= size / 2; ++k)
    {
        const double real = phaseReal * turnReal - phaseImaginary * turnImaginary;
        phaseImaginary = phaseReal * turnImaginary + phaseImaginary * turnReal;
        phaseReal = real;
        const auto& c = cross[(size_t) k];
        const double term = (double) c.real() * phaseReal - (double) c.imag() * phaseImaginary;
        // An inner bin also stands for its conjugate mirror, which adds the same real part; bins 0
        // and size / 2 have no partner and count once.
        correlation += k < size / 2 ? 2.0 * term : term;
    }
    correlation /= size;

    // The shifted window's energy, between the running sums of whole lags.
    const auto whole = std::min ((int) lag, lagLimit - 1);
    // whole stops one short of the limit so that whole + 1 stays inside energies: at lag 200 of
    // 200 it is 199 and the fraction is 1.
    const double fraction = lag - whole;
    const auto energyAt = [this] (int tau)
    { return energies[(size_t) (tau + windowLength)] - energies[(size_t) tau]; };
    const double shifted = energyAt (whole) + fraction * (energyAt (whole + 1) - energyAt (whole));
    return std::max (0.0, energies[(size_t) windowLength] + shifted - 2.0 * correlation);
}
} // namespace fretlark::transcription
