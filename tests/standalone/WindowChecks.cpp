/*
 * Reads and changes another program's window through X, and turns points of an 1100 x 760 design
 * into window pixels. The size hints supply the base size, the part of the window around the
 * editor, from which editorAreaInWindow and then canvasPointInWindow work. To detect a pop-up,
 * take popupWindows before the click and pass that list to newPopupWindow afterwards. Waits poll
 * against a steady clock deadline.
 */
#include "WindowChecks.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace fretlark::test
{
namespace
{
juce::Point<int> sizeOf (Display* display, Window window)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes (display, window, &attributes);
    return { attributes.width, attributes.height };
}

bool timeLeft (std::chrono::steady_clock::time_point deadline) { return std::chrono::steady_clock::now() < deadline; }

std::chrono::steady_clock::time_point deadlineIn (double seconds)
{
    // The cast is needed because adding fractional seconds directly would give a time point that
    // does not convert implicitly to the clock's own type.
    return std::chrono::steady_clock::now()
           + std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (seconds));
}
} // namespace

std::optional<SizeHints> sizeHintsOf (Display* display, Window window)
{
    XSizeHints hints{};
    long supplied = 0;
    constexpr long wanted = PMinSize | PMaxSize | PBaseSize | PAspect;
    // All four hints must be present, so callers can use each field of the result without checking
    // it.
    if (XGetWMNormalHints (display, window, &hints, &supplied) == 0 || (hints.flags & wanted) != wanted)
        return std::nullopt;

    return SizeHints{ { hints.min_width, hints.min_height },
                      { hints.max_width, hints.max_height },
                      { hints.base_width, hints.base_height },
                      { hints.min_aspect.x, hints.min_aspect.y } };
}

juce::Point<int> resizeAndSettle (Display* display, Window window, juce::Point<int> size, double seconds)
{
    // At the screen's corner, so that the window lies wholly on the screen
    // whose pixels are read.
    XMoveResizeWindow (display, window, 0, 0, (unsigned) size.x, (unsigned) size.y);
    XFlush (display);

    // Settled: the same size for half a second, after it first changed or the
    // window manager had time to refuse.
    const auto deadline = deadlineIn (seconds);
    auto last = sizeOf (display, window);
    int sameLooks = 0;
    while (timeLeft (deadline) && sameLooks < 10)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        const auto now = sizeOf (display, window);
        // Any change restarts the count. If the time runs out first, the last size seen is
        // returned.
        sameLooks = now == last ? sameLooks + 1 : 0;
        last = now;
    }
    return last;
}

juce::Rectangle<int> editorAreaInWindow (juce::Point<int> windowSize, juce::Point<int> base)
{
    // The base width covers both side borders, and the bottom border is taken to be as thick as
    // one of them. A base of 8 x 34 gives a border of 4 and puts the editor's top at 30.
    const auto border = base.x / 2;
    return { border, base.y - border, windowSize.x - base.x, windowSize.y - base.y };
}

juce::Point<int> canvasPointInWindow (juce::Point<int> windowSize, juce::Point<int> base, juce::Point<float> design)
{
    const auto area = editorAreaInWindow (windowSize, base).toFloat();
    // The smaller ratio makes the whole canvas fit, and the spare room is halved on either side.
    // With that base, a 1308 x 794 window has a 1300 x 760 area: scale 1, offset 100, so design
    // point 0, 380 lands at 104, 410.
    const auto scale = std::min (area.getWidth() / 1100.0f, area.getHeight() / 760.0f);
    const auto offset =
        juce::Point<float> ((area.getWidth() - 1100.0f * scale) / 2.0f, (area.getHeight() - 760.0f * scale) / 2.0f);
    return (area.getPosition() + offset + design * scale).roundToInt();
}

std::vector<Window> popupWindows (Display* display)
{
    std::vector<Window> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return found;

    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.override_redirect
            && attributes.map_state == IsViewable)
            found.push_back (children[i]);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

Window newPopupWindow (Display* display, const std::vector<Window>& before, double seconds)
{
    const auto deadline = deadlineIn (seconds);
    // Looks at least once, even when seconds is zero.
    do
    {
        for (const auto window : popupWindows (display))
            if (std::find (before.begin(), before.end(), window) == before.end())
                return window;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    } while (timeLeft (deadline));
    return 0;
}
} // namespace fretlark::test
