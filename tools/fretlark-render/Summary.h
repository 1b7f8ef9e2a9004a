#pragma once

#include "GeneratedNotes.h"

namespace fretlark::render
{
struct RunFacts
{
    juce::String input; // the input file's name
    juce::String settings; // the sound or state it ran with
    double inputSeconds = 0.0;
    double renderedSeconds = 0.0; // the input and the tail after it
    double secondsTaken = 0.0;
    juce::StringArray written;
};

// What a run found and wrote: one line per note unless left out, and how
// fast it ran.
juce::String summaryText (const GeneratedNotes& generated, const RunFacts& facts, bool withNoteTable = true);

// The same on one line, for a run of several files.
juce::String summaryLine (const GeneratedNotes& generated, const RunFacts& facts);
} // namespace fretlark::render
