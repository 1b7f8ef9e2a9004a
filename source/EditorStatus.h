#pragma once

#include <juce_core/juce_core.h>

class QuillonProcessor;

// What the status bar, the take line and the hint line show, read from the
// processor's published values in one go. The editor paints exactly this.
struct EditorStatus
{
    static EditorStatus read (const QuillonProcessor& processor);

    juce::String noteLine;
    juce::String confidenceLine;
    float meterWidth = 0.0f; // in design units, 0 to the track's 258
    juce::String takeLine;
    juce::String hintLine;
};
