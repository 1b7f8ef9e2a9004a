#pragma once

#include <juce_core/juce_core.h>

class QuillonProcessor;

// What the status bar, the take line and the hint line show, read from the
// processor's published values in one go. The editor paints exactly this.
struct EditorStatus
{
    // A pointer, when given, is shown as the notice while no trouble is.
    static EditorStatus read (const QuillonProcessor& processor, const juce::String& pointer = {});

    juce::String noteLine;
    juce::String confidenceLine;
    float meterWidth = 0.0f; // in design units, 0 to the track's 258
    juce::String takeLine;
    juce::String hintLine;

    // Drawn over the status bar when set: what keeps the guitar from being
    // heard (trouble, in coral), or a pointer for the user (in violet).
    juce::String statusNotice;
    bool noticeIsTrouble = false;

    // Drawn beside RECORD TAKE when set: the take is full.
    juce::String takeNotice;
};
