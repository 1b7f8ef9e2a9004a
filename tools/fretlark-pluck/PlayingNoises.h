#pragma once

#include <cstdint>

namespace fretlark::pluck
{
// The sounds of playing that are not the string's note, added into a mono
// buffer. Each is made from its own seed, so a phrase sounds the same on
// every machine.

// The pick leaving the string: a bright click of a millisecond or two.
void addPickClick (float* samples, int length, int at, double sampleRate, float level, uint32_t seed);

// A fingertip on a fret or the string: a dull knock of a few milliseconds.
void addFretKnock (float* samples, int length, int at, double sampleRate, float level, uint32_t seed);

// A finger sliding along wound strings to a new position: a band of noise
// rising and falling over some tens of milliseconds, ending at `at`.
void addFingerSqueak (float* samples, int length, int at, double sampleRate, float level, uint32_t seed);

// Mains hum picked up by the cable: the mains frequency and its second and
// third harmonics, as a peak level.
void addHum (float* samples, int length, double sampleRate, double hz, float level);
} // namespace fretlark::pluck
