#include "PluginProcessor.h"

bool QuillonProcessor::exportMidi (const juce::File&, juce::String& error) const
{
    error = "Record a MIDI take first.";
    return false;
}
