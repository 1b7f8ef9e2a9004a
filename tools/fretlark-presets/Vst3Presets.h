#pragma once

#include "FactoryStates.h"

namespace fretlark::presets
{
// The plug-in's VST3 component class, as the 32 hexadecimal digits that a
// .vstpreset file names it by.
juce::String vst3ComponentClassId();

// A VST3 preset file: the header with the component's class, the component
// state chunk ("Comp": the processor's saved state, which the framework's VST3
// wrapper hands to the processor as it is) and the chunk list.
juce::MemoryBlock vst3PresetFile (const juce::MemoryBlock& componentState);

// Writes "<sound name>.vstpreset" for each sound into the folder. Returns an
// empty string or what went wrong.
juce::String writeVst3Presets (const juce::File& folder, const std::vector<FactoryState>& sounds);
} // namespace fretlark::presets
