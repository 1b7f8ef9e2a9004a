#pragma once

// The tracker's difference function written as plainly as it can be: for each
// lag, the squared differences taken in float, added one by one in double.
// The plain reference engine's tracker takes it; the tests compare the
// tracker's own method with it, and the benchmarks measure that method
// against it.

#include "fretlark/engine/PitchTracker.h"

namespace quillon::reference
{

inline void plainDifferenceFunction (const float* samples, int longestLag, double* differences)
{
    for (int lag = 1; lag <= longestLag; ++lag)
    {
        double sum = 0.0;

        for (int j = 0; j < PitchTracker::windowSize; ++j)
        {
            const float step = samples[j] - samples[j + lag];
            sum += step * step;
        }

        differences[lag] = sum;
    }
}

} // namespace quillon::reference
