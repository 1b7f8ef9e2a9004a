#pragma once

#include "GeneratedNotes.h"
#include "RenderOptions.h"
#include "Summary.h"

namespace fretlark::render
{
// How one input file's render went.
struct FileOutcome
{
    bool succeeded = false;
    juce::String error; // why it failed, on one line
    juce::String warning; // what the user should know of a render that went ahead
    GeneratedNotes generated;
    RunFacts facts;
};

// Renders one input to its outputs with a processor of its own, so several
// may run at once on different threads. On failure no output is left behind.
FileOutcome renderFile (const RenderOptions& options, const FileTargets& targets, bool showProgress);
} // namespace fretlark::render
