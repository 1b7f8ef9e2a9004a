#include "RingingString.h"

#include <cmath>

namespace fretlark::test
{
namespace
{
// The model's loudest, brightest pick: noise within ±0.25 through a one-pole
// low-pass of smoothing 0.15 (PluckedString::pluck), which keeps
// sqrt ((1 - 0.15) / (1 + 0.15)) of white noise's RMS.
constexpr float fullStrength = 1.0f;
const float burstAtFullStrength = 0.25f * std::sqrt (0.85f / 1.15f);
} // namespace

RingingString::RingingString (double hz, float level, double rate, float feedback, uint32_t seed)
    : string (rate, hz), scale (level / burstAtFullStrength)
{
    // The string goes round the loop hz times a second, losing feedback each time.
    string.setDecay (std::log (0.001) / (hz * std::log ((double) feedback)));
    string.pluck (hz, fullStrength, seed, false);
}
} // namespace fretlark::test
