#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace fretlark::presets
{
// One factory sound as a host preset: its name and the processor's saved state
// after the sound was applied to a fresh processor.
struct FactoryState
{
    juce::String name;
    juce::MemoryBlock state;
};

// The five factory sounds, in the order of the processor's preset table.
std::vector<FactoryState> factoryStates();

// A sound's name as a file or URI name: lower case, words joined by hyphens.
juce::String slugFor (const juce::String& name);
} // namespace fretlark::presets
