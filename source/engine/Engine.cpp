/*
 * Stores the rate by which the note engine's timed steps multiply.
 */
#include "Engine.h"

namespace quillon
{

void Engine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

} // namespace quillon
