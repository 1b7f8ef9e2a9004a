#pragma once

#include "PluckedString.h"

#include <cstdint>

namespace fretlark::test
{
// One pick of our string model, left to ring: the plucked string the tests and
// the benchmarks play. Its pick is as loud (in RMS) as a burst of white noise
// within ±level, and each trip round the loop keeps feedback of the string's
// level, so a higher string dies away sooner, as a real one does.
class RingingString
{
public:
    RingingString (double hz, float level, double rate = 48000.0, float feedback = 0.996f, uint32_t seed = 1);

    float next() { return scale * string.next(); }
    float operator() (int) { return next(); }

private:
    pluck::PluckedString string;
    float scale;
};
} // namespace fretlark::test
