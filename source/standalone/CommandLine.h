#pragma once

#include <optional>
#include <ostream>

namespace fretlark::standalone
{
// Answers --help and --version, and refuses anything else it does not know,
// before the framework starts: nothing here opens a display. Gives the exit
// status when the application should end there, and nothing when it should
// start as usual.
std::optional<int> answerCommandLine (int argc, const char* const* argv, std::ostream& out, std::ostream& errors);
} // namespace fretlark::standalone
