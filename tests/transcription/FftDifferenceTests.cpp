#include "fretlark/transcription/FftDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace fretlark::transcription
{
// The transform's values against the plain double sum of squared differences.
TEST (FftDifference, MatchesTheDirectSumOfSquaredDifferences)
{
    struct Case
    {
        int window, maxLag;
    };
    for (const auto& c : { Case { 240, 309 }, Case { 220, 284 }, Case { 160, 206 }, Case { 1, 1 }, Case { 300, 7 } })
    {
        SCOPED_TRACE (::testing::Message() << "window " << c.window << ", lags " << c.maxLag);
        FftDifference function (c.window, c.maxLag);
        std::mt19937 random (42);
        std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
        std::vector<float> samples ((size_t) function.span());
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.7f * (float) std::sin (0.05 * (double) i) + 0.2f * (float) std::sin (0.31 * (double) i) + noise (random);

        std::vector<float> fast ((size_t) c.maxLag + 1);
        const double energy = function.compute (samples.data(), fast.data());

        double directEnergy = 0.0;
        for (int j = 0; j < c.window; ++j)
            directEnergy += (double) samples[(size_t) j] * samples[(size_t) j];
        EXPECT_NEAR (energy, directEnergy, 1e-9 * directEnergy + 1e-12);

        for (int tau = 1; tau <= c.maxLag; ++tau)
        {
            double direct = 0.0;
            for (int j = 0; j < c.window; ++j)
            {
                const double step = (double) samples[(size_t) j] - samples[(size_t) (j + tau)];
                direct += step * step;
            }
            // Single-precision transforms: the error scales with the energies, not with d itself.
            ASSERT_NEAR (fast[(size_t) tau], direct, 2e-5 * directEnergy + 1e-9) << "at lag " << tau;
        }
    }
}
// Between whole lags the function comes from the spectrum: equal to the
// transform's values on whole lags, and at a bright tone's true period far
// deeper than at either whole lag beside it.
TEST (FftDifference, BetweenWholeLagsFindsTheDipThatWholeLagsMiss)
{
    constexpr int window = 240, maxLag = 309;
    constexpr double period = 122.45; // G2 at 12 kHz
    FftDifference function (window, maxLag);
    std::vector<float> samples ((size_t) function.span());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        double x = 0.0;
        for (int harmonic = 1; harmonic <= 24; ++harmonic) // partials up to 2.4 kHz, as a bright string has
            x += std::sin (2.0 * M_PI * harmonic * (double) i / period) / std::sqrt ((double) harmonic);
        samples[i] = (float) (0.2 * x);
    }
    std::vector<float> whole ((size_t) maxLag + 1);
    const double energy = function.compute (samples.data(), whole.data());

    for (int tau : { 1, 50, 122, 123, 245, 308 })
        EXPECT_NEAR (function.at (tau), whole[(size_t) tau], 2e-5 * energy + 1e-9) << "at the whole lag " << tau;

    EXPECT_LT (function.at (period), 0.2 * std::min (whole[122], whole[123]))
        << "the true period should match far better than the whole lags either side";
    for (const double lag : { period, 2.0 * period })
        EXPECT_LT (function.at (lag), 0.01 * energy) << "at " << lag << " the tone should repeat almost exactly";
}
} // namespace fretlark::transcription
