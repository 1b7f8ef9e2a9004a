#pragma once

#include "RenderOptions.h"

#include "PluginProcessor.h"

namespace fretlark::render
{
// Sets the processor up as a run asks: the saved state first, then the factory
// sound, then each --set in order, then the tracking input and, for a MIDI
// input or a transcription, the MIDI control source; last, recording on, so the take holds all
// that is generated. False with a one-line reason, changing nothing more.
bool setUpProcessor (QuillonProcessor& processor, const RenderOptions& options, juce::String& error);

// What the settings, as the processor holds them once set up, do that the
// user is unlikely to mean: a lowest note at or above the highest, which the
// tracker reads as a range of just the lowest and the note above it.
juce::StringArray settingWarnings (const QuillonProcessor& processor);

// A parameter's value in its own units, as the processor holds it now, read
// on any thread: the framework's copy of a value set on another thread than
// the message thread follows only later, there.
float currentValue (const QuillonProcessor& processor, QuillonProcessor::Parameter parameter);

// Sets one parameter from its identifier and a value as text, checked against
// the parameter's own range and choices.
bool applySetting (QuillonProcessor& processor,
                   const juce::String& identifier,
                   const juce::String& text,
                   juce::String& error);
} // namespace fretlark::render
