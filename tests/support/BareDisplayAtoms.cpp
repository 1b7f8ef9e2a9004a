#include <X11/Xlib.h>

// The tests' X server runs without a window manager, so the manager's atoms
// (WM_PROTOCOLS and the like) do not exist yet. JUCE only looks them up, and
// would then set window properties named by atom 0, which the server rejects
// as fatal. Interning them before JUCE opens its display, and keeping this
// connection open so the server does not reset, stands in for the manager.
namespace
{
class WindowManagerAtoms
{
public:
    WindowManagerAtoms()
        : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                "_NET_WM_STATE_HIDDEN" };
        for (const auto* name : names)
            XInternAtom (display, name, False);

        XSync (display, False);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    Display* display;
};

const WindowManagerAtoms windowManagerAtoms;
} // namespace
