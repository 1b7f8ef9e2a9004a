#include "PluginEditor.h"

#include "PluginProcessor.h"

QuillonEditor::QuillonEditor (QuillonProcessor& owner)
    : juce::AudioProcessorEditor (owner)
{
    setSize (1100, 760);
}

void QuillonEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff10101b));
    g.setColour (juce::Colour (0xffeeeaf7));
    g.setFont (juce::FontOptions (24.0f));
    g.drawText ("Fretlark", getLocalBounds(), juce::Justification::centred);
}
