#pragma once

#include "RenderOptions.h"

#include <juce_core/juce_core.h>

namespace fretlark::render
{
// The marks that every WAV file the renderer writes carries in its INFO
// list: the tool, and the name of the input it was rendered from. They tell
// an earlier render of an input from a user's own recording.
juce::StringPairArray renderMarks (const juce::File& input);

// True when the file is a WAV file that carries the marks of a render of an
// input of this name.
bool isRenderOf (const juce::File& file, const juce::File& input);

// Checked for the whole run before anything is rendered, so that no input
// and no file of the user's is ever written over: false with a one-line
// reason when an output would be an input (or the state read), when two
// inputs would write the same file, or when an output would replace an
// existing file that is not an earlier output of the same input. An earlier
// output has the name the default naming gives the input, or, for a name
// given with --output, is the render of that input: its WAV file carries its
// marks (the MIDI file and picture beside it go with the WAV file).
bool outputsAreSafe (const RenderOptions& options, juce::String& error);
} // namespace fretlark::render
