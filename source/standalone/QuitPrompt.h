#pragma once

#include "TakePrompt.h"

namespace fretlark::standalone
{
// What quitting asks while the take holds events no export has written.
std::unique_ptr<juce::AlertWindow> makeQuitPrompt();
constexpr int stayOpen = 0;
constexpr int discardAndQuit = 1;
constexpr int exportAndQuit = 2;
} // namespace fretlark::standalone
