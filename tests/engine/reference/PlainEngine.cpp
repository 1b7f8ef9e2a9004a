/*
 * Gives the tracker the plain difference function and works out the smoothing factors for the
 * synth voice's followers.
 */
#include "PlainEngine.h"

#include "PlainDifferenceFunction.h"

#include <cmath>

namespace quillon::plain
{

Engine::Engine()
{
    tracker.differenceOverride = reference::plainDifferenceFunction;
}

float Engine::Smoothing::coefficient (double rate, double seconds)
{
    // The zero start values make the first real call compute.
    if (rate != lastRate || seconds != lastSeconds)
    {
        lastRate = rate;
        lastSeconds = seconds;
        value = (float) (1.0 - std::exp (-1.0 / (rate * seconds)));
    }

    return value;
}

} // namespace quillon::plain
