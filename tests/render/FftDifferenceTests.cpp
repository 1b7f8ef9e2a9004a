/*
 * Compares FftDifference with the sum it computes faster: for lag tau, the squares of x[j] - x[j +
 * tau] added up over the window. The energy that compute returns is checked against the window's
 * own sum of squares. Both references are plain loops in double precision.
 */
#include "FftDifference.h"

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
        // The cases include lags beyond the window's length, the smallest sizes of 1 and 1, and a
        // window much longer than its lags.
        int window, maxLag;
    };
    for (const auto& c : { Case { 240, 309 }, Case { 220, 284 }, Case { 160, 206 }, Case { 1, 1 }, Case { 300, 7 } })
    {
        SCOPED_TRACE (::testing::Message() << "window " << c.window << ", lags " << c.maxLag);
        FftDifference function (c.window, c.maxLag);
        // A fixed seed gives the same noise on each run, so a failure can be repeated.
        std::mt19937 random (42);
        std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
        std::vector<float> samples ((size_t) function.span());
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.7f * (float) std::sin (0.05 * (double) i) + 0.2f * (float) std::sin (0.31 * (double) i) + noise (random);

        // Indexed by lag, hence one more than maxLag. Lag 0 is not compared.
        std::vector<float> fast ((size_t) c.maxLag + 1);
        const double energy = function.compute (samples.data(), fast.data());

        double directEnergy = 0.0;
        for (int j = 0; j < c.window; ++j)
            directEnergy += (double) samples[(size_t) j] * samples[(size_t) j];
        // The small constant keeps the tolerance above zero when the energy is tiny, as with a
        // window of 1, where both sines are 0 and only noise remains.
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
} // namespace fretlark::transcription
