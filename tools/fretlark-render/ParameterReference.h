#pragma once

#include "PluginProcessor.h"

namespace fretlark::render
{
// A plain number as the parameter texts write it: no trailing zeros.
juce::String numberText (float value);

// "0 Saw, 1 Pulse, 2 Sine": each choice by its index and its text.
juce::String choiceList (const juce::AudioParameterChoice& choice);

// One line per parameter: identifier, display name, range or choices, default.
juce::String describeParameters (const QuillonProcessor& processor);

// The same as a Markdown page, docs/parameters.md.
juce::String parameterMarkdown (const QuillonProcessor& processor);
} // namespace fretlark::render
