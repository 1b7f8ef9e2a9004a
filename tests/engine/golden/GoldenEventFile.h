#pragma once

// The text of a committed event list: one event a line,
// "SAMPLE TYPE CHANNEL NUMBER VALUE" with the type by name, and "#" starting a
// comment line, so a change of note behaviour reads as a diff.

#include "TimedEvent.h"

#include <string>
#include <vector>

namespace quillon::test
{

std::string formatEvents (const std::vector<TimedEvent>& events, const std::string& heading);

// False, with the line's number and what is wrong there, for text that is not
// an event list.
bool parseEvents (const std::string& text, std::vector<TimedEvent>& events, std::string& error);

} // namespace quillon::test
