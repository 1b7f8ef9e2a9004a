#pragma once

#include <juce_core/juce_core.h>

// What the host tests were given on their command line: the built bundles
// (--vst3=PATH, --lv2=PATH) and the callback watch's stand-in plug-in
// (--probe=PATH), as full paths; empty when not given.
namespace fretlark::test::arguments
{
extern juce::String vst3Path, lv2Path, probePath;
} // namespace fretlark::test::arguments
