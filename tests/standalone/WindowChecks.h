#pragma once

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>

#include <optional>
#include <vector>

// What the standalone's window tells the window manager and how its editor
// sits in it, read back from the X server; and the pop-up windows its menus
// open.
namespace fretlark::test
{
struct SizeHints
{
    juce::Point<int> minimum, maximum, base, aspect;
};

// The window's WM_NORMAL_HINTS, if they give a minimum, a maximum, a base
// size and an aspect ratio.
std::optional<SizeHints> sizeHintsOf (Display* display, Window window);

// Asks for the size as a window manager or another program would, at the
// screen's top left corner, and waits
// up to the time for the window's size to settle; gives the size it settled at.
juce::Point<int> resizeAndSettle (Display* display, Window window, juce::Point<int> size, double seconds);

// Where a design point of the editor's canvas lies in the window: the editor
// fills the window within the base size (the border shared out evenly, the
// rest above it), and its canvas keeps its proportions, centred.
juce::Point<int> canvasPointInWindow (juce::Point<int> windowSize, juce::Point<int> base, juce::Point<float> design);

// The area of the window the editor fills, in the same terms.
juce::Rectangle<int> editorAreaInWindow (juce::Point<int> windowSize, juce::Point<int> base);

// The mapped override-redirect windows on the screen (menus and tooltips).
std::vector<Window> popupWindows (Display* display);

// Waits up to the time for a pop-up window that is not among those given.
Window newPopupWindow (Display* display, const std::vector<Window>& before, double seconds);
} // namespace fretlark::test
