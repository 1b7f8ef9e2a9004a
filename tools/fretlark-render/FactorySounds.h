#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace fretlark::render
{
// The factory sounds by their names and numbers (1 to 5), as the editor's
// sound chooser lists them; QuillonProcessor::preset takes the number minus one.
const juce::StringArray& factorySoundNames();

// The preset index for a sound's name (in any letter case) or number.
std::optional<int> findFactorySound (const juce::String& nameOrNumber);
} // namespace fretlark::render
