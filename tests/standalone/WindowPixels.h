#pragma once

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>

// What the standalone's window shows, read back from the X server: the
// pictures the README shows, and the colour at a point of the editor, to tell
// whether a notice is drawn.
namespace fretlark::test
{
// The screen's pixels over the window (with whatever lies over it, such as a
// message box), scaled by the factor.
juce::Image screenOverWindow (Display* display, Window window, float scale = 1.0f);

// Where the editor's design point lies in the window: the editor sits at its
// default size below the window's title bar (and any notice above it), inside
// its border.
juce::Point<int> editorPointInWindow (Display* display, Window window, juce::Point<int> designPoint);

juce::Colour colourAt (Display* display, Window window, juce::Point<int> pointInWindow);
} // namespace fretlark::test
