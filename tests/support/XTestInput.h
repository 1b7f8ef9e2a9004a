#pragma once

// A user's clicks and keys for tests under a virtual display, sent through the
// X server's test extension so that the application under test receives them
// as it would a real pointer's and keyboard's; and the windows to aim them at,
// found by title.

#include <X11/Xlib.h>

#include <functional>
#include <string>

namespace fretlark::test
{
// The title a framework window carries (WM_NAME in UTF-8).
std::string windowTitle (Display* display, Window window);

// The first window below (or being) the given one with the title; 0 if none.
Window findWindow (Display* display, Window window, const std::string& title);

// Waits up to the time for a window with the title to be shown, calling
// meanwhile between looks (a test that is itself the application pumps its
// messages there); 0 if none was.
Window shownWindow (Display* display, const std::string& title, double seconds, const std::function<void()>& meanwhile = {});

// Moves the pointer to a point of the screen, or of a window, and clicks there.
void clickOnScreen (Display* display, int x, int y);
void clickInWindow (Display* display, Window window, int x, int y);

// Presses Return with the pointer over the window's centre: without a window
// manager the keyboard goes to the window under the pointer.
void pressReturnOver (Display* display, Window window);
void pressKeyOver (Display* display, Window window, unsigned long keysym);
} // namespace fretlark::test
