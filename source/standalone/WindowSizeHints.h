#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace fretlark::standalone
{
// Tells the X window manager which sizes the window may take (its
// WM_NORMAL_HINTS): the editor's smallest and largest sizes, in the editor's
// proportions, on top of a base size for what the window adds around the
// editor (its own title bar, border and any notice). The framework tells a
// manager none of this for a window with its own title bar, and rewrites the
// hints whenever it moves or sizes the window, so they are to be told again
// after each time.
//
// The editor's limits are its constrainer's, its proportions its width and
// height at any one size; around is the window's size less the editor's, in
// the window's own units.
void publishSizeHints (juce::ComponentPeer& peer,
                       const juce::ComponentBoundsConstrainer& editorLimits,
                       juce::Point<int> proportions,
                       juce::Point<int> around);
} // namespace fretlark::standalone
