#pragma once

namespace fretlark::render
{
// Ctrl-C (and a terminal's hang-up, or a plain kill) only asks the run to
// stop: the render notices at its next block and fails as on any error, so
// its temporary outputs are removed on the way out. A second signal ends the
// tool at once.
void stopOnInterruption();

bool interrupted();

// The exit status of a run stopped so, as a shell reports a process ended
// by Ctrl-C.
constexpr int interruptedExitStatus = 130;
} // namespace fretlark::render
