// The cheaper exp2, tanh and tan against the library's, in double precision, over
// the ranges the synth voice uses and beyond.

#include "fretlark/engine/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillon::test
{
namespace
{

// A closed range cut into equal steps: the loops run i from 0 to steps inclusive, so both ends are
// tried.
struct Sweep
{
    float from, to;
    int steps;
};

TEST (FastExp2, StaysWithinItsRelativeBound)
{
    // The filter's envelope spans 0..4 octaves; tanh takes 2^x for x in
    // -26..26; the limits are -125..126.
    for (const auto& [from, to, steps] :
         { Sweep{ 0.0f, 4.0f, 400000 }, Sweep{ -26.0f, 26.0f, 1000000 }, Sweep{ -125.0f, 126.0f, 1000000 } })
    {
        double worst = 0.0;
        float worstAt = from;

        for (int i = 0; i <= steps; ++i)
        {
            const float x = from + (to - from) * (float) i / (float) steps;
            // The reference is taken at the rounded float x, so the rounding of the sweep itself
            // doesn't count as error.
            const double exact = std::exp2 ((double) x);
            // Relative, as 2^x runs over many orders of magnitude here; the divisor is above zero
            // for every x swept.
            const double error = std::abs ((double) fastExp2 (x) - exact) / exact;

            if (error > worst)
            {
                worst = error;
                worstAt = x;
            }
        }

        EXPECT_LT (worst, 2.0e-7) << "over " << from << ".." << to << " the worst error is at " << worstAt;
    }
}

TEST (FastExp2, HoldsItsLimitsBeyondTheRange)
{
    // Both limits are whole powers of two, which a float holds exactly, so plain equality can be
    // asked for.
    EXPECT_EQ (fastExp2 (200.0f), std::exp2 (126.0f));
    EXPECT_EQ (fastExp2 (std::numeric_limits<float>::infinity()), std::exp2 (126.0f));
    EXPECT_EQ (fastExp2 (-200.0f), std::exp2 (-125.0f));
    EXPECT_EQ (fastExp2 (0.0f), 1.0f);
}

TEST (FastTanh, StaysWithinItsAbsoluteBound)
{
    // The drive stage takes up to 13 times the filter's output.
    for (const auto& [from, to, steps] : { Sweep{ -1.0f, 1.0f, 400000 }, Sweep{ -40.0f, 40.0f, 1000000 } })
    {
        double worst = 0.0;
        float worstAt = from;

        for (int i = 0; i <= steps; ++i)
        {
            const float x = from + (to - from) * (float) i / (float) steps;
            // Absolute, because tanh passes through zero at x = 0, where a relative error would
            // divide by zero.
            const double error = std::abs ((double) fastTanh (x) - std::tanh ((double) x));

            if (error > worst)
            {
                worst = error;
                worstAt = x;
            }
        }

        EXPECT_LT (worst, 1.5e-7) << "over " << from << ".." << to << " the worst error is at " << worstAt;
    }
}

TEST (FastTanh, IsOddAndSaturatesAtOne)
{
    for (const float x : { 0.001f, 0.3f, 1.7f, 8.5f })
        EXPECT_EQ (fastTanh (-x), -fastTanh (x)) << "at " << x;

    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    // The tolerance admits 1 and the float just below it, about 6e-8 away, but not the one above,
    // about 1.2e-7 away.
    EXPECT_NEAR (fastTanh (std::numeric_limits<float>::infinity()), 1.0f, 1e-7f);
    EXPECT_NEAR (fastTanh (-std::numeric_limits<float>::infinity()), -1.0f, 1e-7f);
}

TEST (FastTan, StaysWithinItsRelativeBoundOverTheFiltersRange)
{
    constexpr double pi = 3.14159265358979323846;
    double worst = 0.0;

    // Starts at 1 because x = 0 would give 0 / 0; zero gets its own check below. The last x is 0.4
    // pi, where tan is about 3.08.
    for (int i = 1; i <= 1000000; ++i)
    {
        const double x = 0.4 * pi * i / 1000000.0;
        worst = std::max (worst, std::abs (fastTan (x) / std::tan (x) - 1.0));
    }

    EXPECT_LT (worst, 4.0e-10);
    EXPECT_EQ (fastTan (0.0), 0.0);
}

} // namespace
} // namespace quillon::test
