#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuillonProcessor;

// The morph pad: X is the filter cutoff, Y the synth drive, both in their
// normalised ranges. A drag is one host gesture on each of the two.
class QuillonPad : public juce::Component
{
public:
    explicit QuillonPad (QuillonProcessor& owner);
    ~QuillonPad() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void move (const juce::MouseEvent& e);
    void endGestures();

    QuillonProcessor& processor;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillonPad)
};
