/*
 * Turns timed engine events into text and back, one event a line. Both directions share one table
 * of type names, and the heading lines that formatEvents writes start with "#" so that parseEvents
 * skips them. Parsing stops at the first bad line, and events then still holds the lines read
 * before it.
 */
#include "GoldenEventFile.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace quillon::test
{
namespace
{
// A name's position is its event type's value, so the order matters: formatEvents indexes here
// without a check, and parseEvents turns the position back into the type.
const char* const typeNames[]{ "noteOn", "noteOff", "pitchBend", "controller" };
}

std::string formatEvents (const std::vector<TimedEvent>& events, const std::string& heading)
{
    std::ostringstream text;
    text << "# " << heading << "\n# sample type channel number value\n";

    for (const auto& [sample, e] : events)
        text << sample << ' ' << typeNames[e.type] << ' ' << e.channel << ' ' << e.number << ' ' << e.value << '\n';

    return text.str();
}

bool parseEvents (const std::string& text, std::vector<TimedEvent>& events, std::string& error)
{
    std::istringstream lines (text);
    std::string line;
    events.clear();

    // Skipped lines count too, so the number in an error matches the text.
    for (int number = 1; std::getline (lines, line); ++number)
    {
        if (line.empty() || line[0] == '#')
            continue;

        std::istringstream fields (line);
        TimedEvent timed{};
        std::string type, rest;

        // The extra read makes a sixth word an error as well.
        if (! (fields >> timed.sample >> type >> timed.event.channel >> timed.event.number >> timed.event.value)
            || (fields >> rest))
        {
            error = "line " + std::to_string (number) + " is not \"sample type channel number value\": " + line;
            return false;
        }

        const auto known = std::find (std::begin (typeNames), std::end (typeNames), type);

        if (known == std::end (typeNames))
        {
            error = "line " + std::to_string (number) + " has an unknown event type: " + type;
            return false;
        }

        timed.event.type = (int32_t) (known - std::begin (typeNames));
        events.push_back (timed);
    }

    return true;
}

} // namespace quillon::test
