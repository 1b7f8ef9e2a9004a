#pragma once

#include "GeneratedNotes.h"
#include "Messages.h"
#include "RenderOptions.h"
#include "Summary.h"

namespace fretlark::render
{
// How one input file's render went.
struct FileOutcome
{
    bool succeeded = false;
    bool interrupted = false; // it failed because the run was stopped
    juce::String error; // why it failed, on one line
    juce::StringArray warnings; // what the user should know of a render that went ahead, a line each
    GeneratedNotes generated;
    RunFacts facts;
};

// Renders one input to its outputs with a processor of its own, so several
// may run at once on different threads. On failure no output is left behind.
// A render that generates no MIDI writes the rest and says why in a warning.
// Alone, it shows its progress and tells up front how long a MIDI input's
// output runs; a MIDI input that runs past an hour is warned of at once.
FileOutcome renderFile (const RenderOptions& options, const FileTargets& targets, const Messages& messages, bool alone);
} // namespace fretlark::render
