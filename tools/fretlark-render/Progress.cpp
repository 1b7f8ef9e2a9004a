/*
 * Redraws one row of standard error in place. Each update starts with a carriage return and is
 * skipped while the whole percentage is unchanged, and the destructor erases the row if one was
 * drawn.
 */
#include "Progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace fretlark::render
{
namespace
{
constexpr double shortestShownSeconds = 5.0;
constexpr int barWidth = 40;
} // namespace

Progress::Progress (const char* whatIsDone, double inputSeconds)
    : action (whatIsDone), shown (inputSeconds > shortestShownSeconds && isatty (fileno (stderr)) != 0)
{
}

Progress::~Progress()
{
    if (shown && drawnPercent >= 0)
        std::fputs ("\r\033[K", stderr);
}

void Progress::update (double fractionDone)
{
    const auto percent = std::clamp ((int) (fractionDone * 100.0), 0, 100);
    if (! shown || percent == drawnPercent)
        return;

    drawnPercent = percent;
    // Integer division rounds down: 50 percent fills 20 of the 40 cells and 99 percent fills 39,
    // so the bar is full only at 100.
    const auto filled = percent * barWidth / 100;
    const auto bar = std::string ((size_t) filled, '#') + std::string ((size_t) (barWidth - filled), '.');
    std::fprintf (stderr, "\r%s [%s] %3d%%", action, bar.c_str(), percent);
    std::fflush (stderr);
}
} // namespace fretlark::render
