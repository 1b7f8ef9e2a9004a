// The framework's X connection and its lock come with its X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowSizeHints.h"

#include <cmath>
#include <numeric>

namespace fretlark::standalone
{
void publishSizeHints (juce::ComponentPeer& peer,
                       const juce::ComponentBoundsConstrainer& editorLimits,
                       juce::Point<int> proportions,
                       juce::Point<int> around)
{
    // The framework's own connection, not one of ours: its hints for the
    // last move or resize may still wait in that connection's queue, and
    // must reach the server before these.
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle());
    if (display == nullptr || window == 0)
        return;

    const auto factor = peer.getPlatformScaleFactor();
    const auto physical = [factor] (int size) { return (int) std::lround (factor * size); };

    juce::XWindowSystemUtilities::ScopedXLock lock;

    XSizeHints hints{};
    long supplied = 0;
    // Keeps what the framework said of the position and size.
    XGetWMNormalHints (display, window, &hints, &supplied);

    const auto before = hints;
    hints.flags |= PMinSize | PMaxSize | PBaseSize | PAspect;
    hints.base_width = physical (around.x);
    hints.base_height = physical (around.y);
    hints.min_width = physical (around.x + editorLimits.getMinimumWidth());
    hints.min_height = physical (around.y + editorLimits.getMinimumHeight());
    hints.max_width = physical (around.x + editorLimits.getMaximumWidth());
    hints.max_height = physical (around.y + editorLimits.getMaximumHeight());

    // The aspect applies to the size less the base, as a window manager
    // takes it when a base size is given; in lowest terms (1100 x 760 is
    // 55 : 38).
    const auto divisor = juce::jmax (1, std::gcd (proportions.x, proportions.y));
    hints.min_aspect.x = hints.max_aspect.x = proportions.x / divisor;
    hints.min_aspect.y = hints.max_aspect.y = proportions.y / divisor;

    // Told only when they changed, so that the manager sees no needless
    // property changes.
    const auto same = [] (const XSizeHints& a, const XSizeHints& b)
    {
        return a.flags == b.flags && a.base_width == b.base_width && a.base_height == b.base_height
               && a.min_width == b.min_width && a.min_height == b.min_height && a.max_width == b.max_width
               && a.max_height == b.max_height && a.min_aspect.x == b.min_aspect.x && a.min_aspect.y == b.min_aspect.y
               && a.max_aspect.x == b.max_aspect.x && a.max_aspect.y == b.max_aspect.y;
    };
    if (same (before, hints))
        return;

    XSetWMNormalHints (display, window, &hints);
    XFlush (display);
}
} // namespace fretlark::standalone
