#pragma once

#include "fretlark/engine/Engine.h"

namespace quillon::test
{

// An engine event and the sample of the run it came at.
struct TimedEvent
{
    int sample;
    Engine::Event event;
};

} // namespace quillon::test
