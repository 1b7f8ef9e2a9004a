/*
 * Finds windows by walking the X window tree and comparing titles, and sends fake pointer and key
 * events to them. The wait repeats the walk until a match is viewable; clicks and keys in a window
 * first turn its coordinates into the screen's, because fake motion is given in those. Events are
 * flushed but not waited for, so a caller has to wait for their effect itself.
 */
#include "XTestInput.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace fretlark::test
{
std::string windowTitle (Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts 32-bit units, so up to 4096 bytes of title are read. A window without the
    // property also reports success, but with no data, and its title stays empty.
    if (XGetWindowProperty (
            display, window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data)
            == Success
        && data != nullptr)
    {
        title.assign ((const char*) data, count);
        XFree (data);
    }
    return title;
}

Window findWindow (Display* display, Window window, const std::string& title)
{
    // The window itself is tried before its children, and each child's whole subtree before the
    // next child. An empty title matches the first window that has none.
    if (windowTitle (display, window) == title)
        return window;

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findWindow (display, children[i], title);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

// A window can go between being listed and being asked for its name, as an
// application's windows do while it starts: no failure of the search.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

Window shownWindow (Display* display, const std::string& title, double seconds, const std::function<void()>& meanwhile)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        // Errors arrive late, so this sync hands those of earlier requests to the handler they
        // belong to before it is replaced.
        XSync (display, False);
        const auto previous = XSetErrorHandler (ignoreXError);
        const auto window = findWindow (display, DefaultRootWindow (display), title);
        XWindowAttributes attributes{};
        // Viewable means that the ancestors are mapped too; a window mapped inside a hidden parent
        // keeps the wait going.
        const auto shown = window != 0 && XGetWindowAttributes (display, window, &attributes) != 0
                           && attributes.map_state == IsViewable;
        // Brings in the search's own errors while they are still ignored; without it they could
        // reach the restored handler.
        XSync (display, False);
        XSetErrorHandler (previous);
        if (shown)
            return window;
        if (meanwhile)
            meanwhile();
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return 0;
}

void clickOnScreen (Display* display, int x, int y)
{
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    // The last argument is a delay in milliseconds before the event: the press comes 50 ms after
    // the move, the release 50 ms after the press.
    XTestFakeButtonEvent (display, 1, True, 50);
    XTestFakeButtonEvent (display, 1, False, 50);
    XFlush (display);
}

void clickInWindow (Display* display, Window window, int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
    clickOnScreen (display, rootX, rootY);
}

void pressReturnOver (Display* display, Window window) { pressKeyOver (display, window, XK_Return); }

void pressKeyOver (Display* display, Window window, unsigned long keysym)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes (display, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    // The centre is relative to the window: one of 400 by 300 at (100, 50) on the screen gives
    // (300, 200).
    XTranslateCoordinates (
        display, window, DefaultRootWindow (display), attributes.width / 2, attributes.height / 2, &x, &y, &child);
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    const auto key = XKeysymToKeycode (display, (KeySym) keysym);
    XTestFakeKeyEvent (display, key, True, 50);
    XTestFakeKeyEvent (display, key, False, 50);
    XFlush (display);
}
} // namespace fretlark::test
