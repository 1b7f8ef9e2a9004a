#pragma once

#include <juce_core/juce_core.h>

namespace fretlark::presets
{
// Mends what the framework's LV2 wrapper writes of the plug-in in the bundle's
// dsp.ttl, ui.ttl and manifest.ttl, which it writes again whenever the plug-in
// is linked; a file mended by an earlier run is left alone. Each line it mends
// must be there as the wrapper writes it, so a changed wrapper fails the build
// instead of shipping its own description. Returns an empty string or what
// went wrong.
juce::String mendLv2Description (const juce::File& bundle);
} // namespace fretlark::presets
