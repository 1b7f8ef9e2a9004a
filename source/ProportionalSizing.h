#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's size limits in the standalone's window, where the canvas keeps
// its proportions: a resize by the corner or by the window's edges keeps them
// too. While the editor follows its window, it takes the room the window
// gives it instead, whatever the window manager chose, and letterboxes.
class ProportionalSizing : public juce::ComponentBoundsConstrainer
{
public:
    void checkBounds (juce::Rectangle<int>& bounds,
                      const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits,
                      bool isStretchingTop,
                      bool isStretchingLeft,
                      bool isStretchingBottom,
                      bool isStretchingRight) override
    {
        if (! followingWindow)
            juce::ComponentBoundsConstrainer::checkBounds (bounds,
                                                           previousBounds,
                                                           limits,
                                                           isStretchingTop,
                                                           isStretchingLeft,
                                                           isStretchingBottom,
                                                           isStretchingRight);
    }

    bool followingWindow = false;
};
