#include "PluginProcessor.h"

void QuillonProcessor::getStateInformation (juce::MemoryBlock&) {}

void QuillonProcessor::setStateInformation (const void*, int) {}
