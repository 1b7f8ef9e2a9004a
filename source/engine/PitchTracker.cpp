#include "PitchTracker.h"

namespace quillon
{

void PitchTracker::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void PitchTracker::reset() {}

PitchTracker::Result PitchTracker::process (float, int, int, float)
{
    return {};
}

} // namespace quillon
