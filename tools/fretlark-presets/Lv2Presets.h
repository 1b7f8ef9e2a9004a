#pragma once

#include "FactoryStates.h"

namespace fretlark::presets
{
// Writes presets.ttl into the LV2 bundle and lists its presets in the bundle's
// manifest.ttl, replacing any list that an earlier run added. Each preset holds
// the state as the framework's LV2 wrapper stores and restores it. Returns an
// empty string or what went wrong.
juce::String writeLv2Presets (const juce::File& bundle, const std::vector<FactoryState>& sounds);
} // namespace fretlark::presets
