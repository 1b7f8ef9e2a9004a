#pragma once

#include "Take.h"

// Records notes into a take as the audio thread would, at the start of its
// clock. With full, the take is filled and one more note finds no room, so
// that it says it is full.
inline void recordNotes (Take& take, int count, bool full = false)
{
    take.beginBlock (true, 120.0);
    const auto notes = full ? Take::maxEvents + 1 : count;
    for (int i = 0; i < notes; ++i)
        take.add ({ quillon::Engine::Event::noteOn, 1, 40 + i % 40, 100 }, i);
}
