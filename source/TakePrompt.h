#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace fretlark
{
// A question about the take, in a message box of its own, with one button per
// choice; Escape gives the choice whose result is 0, which must be the one
// that loses nothing. Made in one place so that the tests can find its
// buttons where the user sees them.
std::unique_ptr<juce::AlertWindow> makeTakePrompt (const juce::String& title,
                                                   const juce::String& message,
                                                   std::initializer_list<std::pair<const char*, int>> choices);

// What CLEAR TAKE asks of a take that no export has written since it changed.
std::unique_ptr<juce::AlertWindow> makeClearTakePrompt();
constexpr int keepTheTake = 0;
constexpr int clearTheTake = 1;

// Shows the prompt and hands its choice to the callback, once.
void showTakePrompt (std::unique_ptr<juce::AlertWindow> prompt, std::function<void (int choice)> chosen);
} // namespace fretlark
