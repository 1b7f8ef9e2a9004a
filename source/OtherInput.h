#pragma once

namespace fretlark
{
// What says that a stereo input's guitar is on the channel the tracking does
// not follow, shared by the editor's pointer and the renderer's advice.

// The channel the inputChannel choice leaves untracked: the right for the
// left, the left for the right; -1 for the stereo sum, which hears both.
constexpr int untrackedChannel (int inputChoice) { return inputChoice == 0 ? 1 : (inputChoice == 1 ? 0 : -1); }

// A level, after the input gain, that the tracking gate lets through.
constexpr bool heardByTracking (float gainedLevel, float gateLevel) { return gainedLevel >= gateLevel; }
} // namespace fretlark
