#include "FactorySoundBank.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include "MidiFileNotes.h"
#include "QuitPrompt.h"
#include "TakePrompt.h"
#include "WindowChecks.h"
#include "WindowPixels.h"
#include "XTestInput.h"

#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include <iostream>

// The standalone tests' helper: writes a settings file whose saved state has
// the filter cutoff changed or the MIDI input as the control source, or whose
// audio setup is a JACK device with the input unmuted; reads the cutoff or the
// device type back from a settings file; lists the audio device types that the
// shared code offers; closes the application's window as a window manager
// would; presses an editor's button or a key as a user would, through the X
// server's test extension; waits for a colour at a point of the editor, and
// keeps a picture of the window; and lists the notes of a MIDI file. It also
// reads the size hints the window gives its window manager, resizes the window
// from outside and checks that the editor's canvas keeps its proportions in
// it, opens the sound chooser's or the Options menu's pop-up and chooses an
// item of a chooser.
namespace
{
using fretlark::test::findWindow;

constexpr const char* usage =
    "usage: standalone_helper write-settings FILE CUTOFF | use-midi-input FILE | use-jack FILE DEVICE"
    " | read-cutoff FILE"
    " | read-device-type FILE | device-types | intern-atoms | close-window TITLE"
    " | press TITLE BUTTON_TEXT | press-return TITLE | read-notes FILE"
    " | wait-for-colour TITLE X Y RRGGBB SECONDS | screenshot TITLE FILE.png SCALE"
    " | answer-prompt clear|quit BUTTON_TEXT | press-escape TITLE | wait-for-window TITLE"
    " | wait-until-gone TITLE SECONDS | size-hints TITLE | resize TITLE WIDTH HEIGHT | check-canvas TITLE"
    " | open-popup TITLE sound-chooser|options SECONDS | choose TITLE ITEM_TEXT";

int writeSettings (const juce::File& file, QuillonProcessor::Parameter parameter, float value)
{
    QuillonProcessor processor;
    processor.set (parameter, value);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    juce::PropertiesFile settings (file, {});
    settings.setValue ("filterState", state.toBase64Encoding());
    return settings.saveIfNeeded() ? 0 : 1;
}

// The audio setup as the framework's device manager saves it: the device type
// and the JACK client whose ports the standalone connects to. The input is
// unmuted, as a user does it in the settings dialog.
int useJack (const juce::File& file, const juce::String& device)
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioInputDeviceName", device);
    setup.setAttribute ("audioOutputDeviceName", device);

    juce::PropertiesFile settings (file, {});
    settings.setValue ("audioSetup", &setup);
    settings.setValue ("shouldMuteInput", false);
    return settings.saveIfNeeded() ? 0 : 1;
}

int readDeviceType (const juce::File& file)
{
    juce::PropertiesFile settings (file, {});
    const auto setup = settings.getXmlValue ("audioSetup");
    if (setup == nullptr)
    {
        std::cerr << file.getFullPathName() << " holds no audio setup" << std::endl;
        return 1;
    }
    std::cout << setup->getStringAttribute ("deviceType") << std::endl;
    return 0;
}

// One line per device type: its name and the output devices it finds.
int listDeviceTypes()
{
    juce::AudioDeviceManager devices;
    for (auto* type : devices.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        std::cout << type->getTypeName() << ": " << type->getDeviceNames (false).joinIntoString (", ") << std::endl;
    }
    return 0;
}

int readCutoff (const juce::File& file)
{
    juce::PropertiesFile settings (file, {});
    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (settings.getValue ("filterState")) || state.getSize() == 0)
    {
        std::cerr << file.getFullPathName() << " holds no saved plug-in state" << std::endl;
        return 1;
    }

    QuillonProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    std::cout << processor.parameters.getRawParameterValue (QuillonProcessor::id (QuillonProcessor::cutoff))->load()
              << std::endl;
    return 0;
}

// With no window manager the manager's atoms do not exist, and the framework
// only looks them up: without them it cannot recognise WM_DELETE_WINDOW. On
// a server that does not reset, interning them before the application starts
// stands in for the manager.
int internAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 1;

    const char* names[]{ "WM_PROTOCOLS",        "WM_TAKE_FOCUS",   "WM_DELETE_WINDOW",
                         "_NET_WM_PING",        "WM_CHANGE_STATE", "WM_STATE",
                         "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",   "_NET_WM_STATE_HIDDEN" };
    for (const auto* name : names)
        XInternAtom (display, name, False);

    XCloseDisplay (display);
    return 0;
}

// Prints the window's size and asks it to close with WM_DELETE_WINDOW, which
// the framework treats as the close button.
int closeWindow (const juce::String& title)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::cerr << "no X display" << std::endl;
        return 1;
    }

    const auto window = findWindow (display, DefaultRootWindow (display), title.toStdString());
    if (window == 0)
    {
        std::cerr << "no window titled \"" << title << "\"" << std::endl;
        XCloseDisplay (display);
        return 1;
    }

    XWindowAttributes attributes{};
    XGetWindowAttributes (display, window, &attributes);
    std::cout << "window \"" << title << "\" " << attributes.width << " x " << attributes.height
              << (attributes.map_state == IsViewable ? ", shown" : ", not shown") << std::endl;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
    XCloseDisplay (display);
    return attributes.map_state == IsViewable ? 0 : 1;
}

// A connection to the display and the window with the title, waited for up
// to ten seconds; window is 0 when there is none.
struct ShownWindow
{
    std::unique_ptr<Display, decltype (&XCloseDisplay)> display{ nullptr, &XCloseDisplay };
    Window window = 0;
};

ShownWindow openShownWindow (const juce::String& title)
{
    ShownWindow shown;
    shown.display.reset (XOpenDisplay (nullptr));
    if (shown.display == nullptr)
        std::cerr << "no X display" << std::endl;
    else if ((shown.window = fretlark::test::shownWindow (shown.display.get(), title.toStdString(), 10.0)) == 0)
        std::cerr << "no window titled \"" << title << "\" was shown" << std::endl;
    return shown;
}

juce::Button* buttonWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = buttonWithText (*child, text))
            return found;
    }
    return nullptr;
}

// Clicks the button of the editor in the application's window. Where it is
// comes from an editor made here at its own default size, the size the
// application opens at, below the window's title bar.
int press (const juce::String& title, const juce::String& text)
{
    const auto shown = openShownWindow (title);
    if (shown.window == 0)
        return 1;

    QuillonProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* button = buttonWithText (*editor, text);
    if (button == nullptr)
    {
        std::cerr << "the editor has no button \"" << text << "\"" << std::endl;
        return 1;
    }

    XWindowAttributes attributes{};
    XGetWindowAttributes (shown.display.get(), shown.window, &attributes);
    const auto titleBar = attributes.height - editor->getHeight();
    const auto centre = editor->getLocalArea (button, button->getLocalBounds()).getCentre();
    fretlark::test::clickInWindow (shown.display.get(), shown.window, centre.x, centre.y + titleBar);
    std::cout << "pressed \"" << text << "\" at " << centre.x << ", " << centre.y + titleBar << " of \"" << title
              << "\"" << std::endl;
    return 0;
}

// Clicks a button of the clear or quit prompt, where a prompt made here the
// same way has it.
int answerPrompt (const juce::String& which, const juce::String& text)
{
    auto prompt = which == "quit" ? fretlark::standalone::makeQuitPrompt() : fretlark::makeClearTakePrompt();
    const auto shown = openShownWindow (prompt->getName());
    if (shown.window == 0)
        return 1;

    auto* button = buttonWithText (*prompt, text);
    if (button == nullptr)
    {
        std::cerr << "the " << which << " prompt has no button \"" << text << "\"" << std::endl;
        return 1;
    }
    const auto centre = prompt->getLocalArea (button, button->getLocalBounds()).getCentre();
    fretlark::test::clickInWindow (shown.display.get(), shown.window, centre.x, centre.y);
    std::cout << "answered \"" << text << "\" to \"" << prompt->getName() << "\"" << std::endl;
    return 0;
}

int pressEscape (const juce::String& title)
{
    const auto shown = openShownWindow (title);
    if (shown.window == 0)
        return 1;
    fretlark::test::pressKeyOver (shown.display.get(), shown.window, XK_Escape);
    return 0;
}

// Waits for the window with the title to be gone or hidden.
int waitUntilGone (const juce::String& title, double seconds)
{
    std::unique_ptr<Display, decltype (&XCloseDisplay)> display (XOpenDisplay (nullptr), &XCloseDisplay);
    if (display == nullptr)
        return 1;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    for (;;)
    {
        const auto window = findWindow (display.get(), DefaultRootWindow (display.get()), title.toStdString());
        XWindowAttributes attributes{};
        if (window == 0 || XGetWindowAttributes (display.get(), window, &attributes) == 0
            || attributes.map_state != IsViewable)
            return 0;
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::cerr << "the window \"" << title << "\" was still shown after " << seconds << " s" << std::endl;
            return 1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
}

int pressReturn (const juce::String& title)
{
    const auto shown = openShownWindow (title);
    if (shown.window == 0)
        return 1;

    // A dialog takes a moment to give its text box the focus once it shows.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    fretlark::test::pressReturnOver (shown.display.get(), shown.window);
    return 0;
}

// Waits for the editor to show the colour at the design point; says which
// colour it showed instead when the time is up.
int waitForColour (const juce::String& title, juce::Point<int> designPoint, const juce::String& wanted, double seconds)
{
    const auto shown = openShownWindow (title);
    if (shown.window == 0)
        return 1;

    const auto colour = juce::Colour::fromString ("ff" + wanted);
    const auto point = fretlark::test::editorPointInWindow (shown.display.get(), shown.window, designPoint);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    auto seen = fretlark::test::colourAt (shown.display.get(), shown.window, point);
    while (seen != colour && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        seen = fretlark::test::colourAt (shown.display.get(), shown.window, point);
    }
    if (seen != colour)
    {
        std::cerr << "the editor of \"" << title << "\" shows #" << seen.toDisplayString (false) << " at "
                  << designPoint.x << ", " << designPoint.y << ", not #" << wanted << ", after " << seconds << " s"
                  << std::endl;
        return 1;
    }
    return 0;
}

int screenshot (const juce::String& title, const juce::File& file, float scale)
{
    const auto shown = openShownWindow (title);
    if (shown.window == 0)
        return 1;

    const auto image = fretlark::test::screenOverWindow (shown.display.get(), shown.window, scale);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return image.isValid() && stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream) ? 0 : 1;
}

int sizeHints (const juce::String& title)
{
    const auto shown = openShownWindow (title);
    if (shown.window == 0)
        return 1;
    const auto hints = fretlark::test::sizeHintsOf (shown.display.get(), shown.window);
    if (! hints)
    {
        std::cerr << "the window \"" << title << "\" gives no minimum, maximum, base size and aspect ratio"
                  << std::endl;
        return 1;
    }
    std::cout << "min " << hints->minimum.x << " " << hints->minimum.y << " max " << hints->maximum.x << " "
              << hints->maximum.y << " base " << hints->base.x << " " << hints->base.y << " aspect " << hints->aspect.x
              << " " << hints->aspect.y << std::endl;
    return 0;
}

int resize (const juce::String& title, juce::Point<int> size)
{
    const auto shown = openShownWindow (title);
    if (shown.window == 0)
        return 1;
    const auto settled = fretlark::test::resizeAndSettle (shown.display.get(), shown.window, size, 10.0);
    std::cout << settled.x << " " << settled.y << std::endl;
    return 0;
}

bool nearColour (juce::Colour a, juce::Colour b)
{
    const auto close = [] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) <= 10; };
    return close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen()) && close (a.getBlue(), b.getBlue());
}

// The editor's canvas as the window shows it, at whatever size: the panels'
// corners and the last LEARN button where the canvas, kept in proportion and
// centred, puts them, and the background in any room left beside or above
// and below it.
int checkCanvas (const juce::String& title)
{
    const auto shown = openShownWindow (title);
    if (shown.window == 0)
        return 1;
    auto* display = shown.display.get();
    const auto hints = fretlark::test::sizeHintsOf (display, shown.window);
    if (! hints)
    {
        std::cerr << "the window gives no base size to find its editor by" << std::endl;
        return 1;
    }

    XWindowAttributes attributes{};
    XGetWindowAttributes (display, shown.window, &attributes);
    const juce::Point<int> size (attributes.width, attributes.height);
    const auto background = juce::Colour (0xff10101b), panel = juce::Colour (0xff1a1a2c);

    struct Look
    {
        juce::Point<int> where;
        juce::Colour colour;
        juce::String what;
    };
    std::vector<Look> looks;
    const auto design = [&] (float x, float y) {
        return fretlark::test::canvasPointInWindow (size, hints->base, { x, y });
    };
    for (const auto& [x, y, what] : { std::tuple{ 34.0f, 458.0f, "panel 04's top left" },
                                      std::tuple{ 1066.0f, 458.0f, "panel 04's top right" },
                                      std::tuple{ 34.0f, 690.0f, "panel 04's bottom left" },
                                      std::tuple{ 1066.0f, 690.0f, "panel 04's bottom right" },
                                      std::tuple{ 34.0f, 142.0f, "panel 01's top left" },
                                      std::tuple{ 1066.0f, 142.0f, "panel 03's top right" },
                                      std::tuple{ 504.0f, 735.0f, "LEARN PANIC's bottom right" } })
        looks.push_back ({ design (x, y), panel, what });

    const auto area = fretlark::test::editorAreaInWindow (size, hints->base);
    const auto leftEdge = design (0.0f, 380.0f), topEdge = design (550.0f, 0.0f);
    if (leftEdge.x - area.getX() >= 4)
        looks.push_back ({ { (area.getX() + leftEdge.x) / 2, leftEdge.y }, background, "the room left of the canvas" });
    if (topEdge.y - area.getY() >= 4)
        looks.push_back ({ { topEdge.x, (area.getY() + topEdge.y) / 2 }, background, "the room above the canvas" });

    int wrong = 0;
    for (const auto& look : looks)
    {
        const auto seen = fretlark::test::colourAt (display, shown.window, look.where);
        if (! nearColour (seen, look.colour))
        {
            std::cerr << look.what << " at " << look.where.x << ", " << look.where.y << " of the " << size.x << " x "
                      << size.y << " window shows #" << seen.toDisplayString (false) << ", not #"
                      << look.colour.toDisplayString (false) << std::endl;
            ++wrong;
        }
    }
    std::cout << "the canvas in the " << size.x << " x " << size.y << " window: " << looks.size() - (size_t) wrong
              << " of " << looks.size() << " points as they should be" << std::endl;
    return wrong == 0 ? 0 : 1;
}

// Where the editor has a control, found in an editor made here, in the
// window at its current size.
juce::Point<int> controlInWindow (Display* display, Window window, juce::Component& control)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes (display, window, &attributes);
    const auto hints = fretlark::test::sizeHintsOf (display, window);
    const auto base = hints ? hints->base : juce::Point<int> (attributes.width - 1100, attributes.height - 760);
    const auto bounds = control.getBounds().toFloat();
    return fretlark::test::canvasPointInWindow ({ attributes.width, attributes.height }, base, bounds.getCentre());
}

juce::ComboBox* boxWithItem (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            for (int i = 0; i < box->getNumItems(); ++i)
                if (box->getItemText (i) == text)
                    return box;
    return nullptr;
}

// Clicks the sound chooser or the Options button and waits for its pop-up;
// closes it again with Escape.
int openPopup (const juce::String& title, const juce::String& which, double seconds)
{
    const auto shown = openShownWindow (title);
    if (shown.window == 0)
        return 1;
    auto* display = shown.display.get();

    juce::Point<int> where (38, 15); // the Options button, in the window's title bar
    if (which == "sound-chooser")
    {
        QuillonProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->setSize (1100, 760);
        auto* box = boxWithItem (*editor, FactorySoundBank::names()[0]);
        where = controlInWindow (display, shown.window, *box);
    }

    const auto before = fretlark::test::popupWindows (display);
    fretlark::test::clickInWindow (display, shown.window, where.x, where.y);
    const auto popup = fretlark::test::newPopupWindow (display, before, seconds);
    if (popup == 0)
    {
        std::cerr << "no pop-up opened within " << seconds << " s of clicking the " << which << " at " << where.x
                  << ", " << where.y << std::endl;
        return 1;
    }
    XWindowAttributes attributes{};
    XGetWindowAttributes (display, popup, &attributes);
    std::cout << "the " << which << "'s pop-up opened, " << attributes.width << " x " << attributes.height << std::endl;
    fretlark::test::pressKeyOver (display, popup, XK_Escape);
    return 0;
}

// Chooses the item of the editor's chooser that offers it, by clicking the
// chooser and then the item in its pop-up.
int choose (const juce::String& title, const juce::String& itemText)
{
    const auto shown = openShownWindow (title);
    if (shown.window == 0)
        return 1;
    auto* display = shown.display.get();

    QuillonProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (1100, 760);
    auto* box = boxWithItem (*editor, itemText);
    if (box == nullptr)
    {
        std::cerr << "no chooser of the editor offers \"" << itemText << "\"" << std::endl;
        return 1;
    }

    const auto where = controlInWindow (display, shown.window, *box);
    const auto before = fretlark::test::popupWindows (display);
    fretlark::test::clickInWindow (display, shown.window, where.x, where.y);
    const auto popup = fretlark::test::newPopupWindow (display, before, 5.0);
    if (popup == 0)
    {
        std::cerr << "the chooser's pop-up did not open" << std::endl;
        return 1;
    }

    // Give the menu a moment past the click that opened it; a click too soon
    // counts as that one's release.
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    XWindowAttributes attributes{};
    XGetWindowAttributes (display, popup, &attributes);
    int index = 0;
    while (box->getItemText (index) != itemText)
        ++index;
    const auto rowHeight = attributes.height / box->getNumItems();
    fretlark::test::clickInWindow (display, popup, attributes.width / 2, rowHeight * index + rowHeight / 2);
    std::cout << "chose \"" << itemText << "\"" << std::endl;
    return 0;
}

// One line per note-on: its number and its time in seconds.
int readNotes (const juce::File& file)
{
    for (const auto& note : fretlark::test::noteOnsIn (file))
        std::cout << note.note << " " << note.seconds << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const juce::StringArray arguments (argv + 1, argc - 1);

    if (arguments.size() == 3 && arguments[0] == "write-settings")
        return writeSettings (juce::File (arguments[1]), QuillonProcessor::cutoff, arguments[2].getFloatValue());
    if (arguments.size() == 2 && arguments[0] == "use-midi-input")
        return writeSettings (juce::File (arguments[1]), QuillonProcessor::source, 1.0f);
    if (arguments.size() == 3 && arguments[0] == "use-jack")
        return useJack (juce::File (arguments[1]), arguments[2]);
    if (arguments.size() == 2 && arguments[0] == "read-cutoff")
        return readCutoff (juce::File (arguments[1]));
    if (arguments.size() == 2 && arguments[0] == "read-device-type")
        return readDeviceType (juce::File (arguments[1]));
    if (arguments.size() == 1 && arguments[0] == "device-types")
        return listDeviceTypes();
    if (arguments.size() == 1 && arguments[0] == "intern-atoms")
        return internAtoms();
    if (arguments.size() == 2 && arguments[0] == "close-window")
        return closeWindow (arguments[1]);
    if (arguments.size() == 3 && arguments[0] == "press")
        return press (arguments[1], arguments[2]);
    if (arguments.size() == 2 && arguments[0] == "press-return")
        return pressReturn (arguments[1]);
    if (arguments.size() == 2 && arguments[0] == "read-notes")
        return readNotes (juce::File (arguments[1]));

    if (arguments.size() == 6 && arguments[0] == "wait-for-colour")
        return waitForColour (arguments[1],
                              { arguments[2].getIntValue(), arguments[3].getIntValue() },
                              arguments[4],
                              arguments[5].getDoubleValue());
    if (arguments.size() == 3 && arguments[0] == "answer-prompt")
        return answerPrompt (arguments[1], arguments[2]);
    if (arguments.size() == 2 && arguments[0] == "wait-for-window")
        return openShownWindow (arguments[1]).window != 0 ? 0 : 1;
    if (arguments.size() == 2 && arguments[0] == "press-escape")
        return pressEscape (arguments[1]);
    if (arguments.size() == 3 && arguments[0] == "wait-until-gone")
        return waitUntilGone (arguments[1], arguments[2].getDoubleValue());
    if (arguments.size() == 2 && arguments[0] == "size-hints")
        return sizeHints (arguments[1]);
    if (arguments.size() == 4 && arguments[0] == "resize")
        return resize (arguments[1], { arguments[2].getIntValue(), arguments[3].getIntValue() });
    if (arguments.size() == 2 && arguments[0] == "check-canvas")
        return checkCanvas (arguments[1]);
    if (arguments.size() == 4 && arguments[0] == "open-popup")
        return openPopup (arguments[1], arguments[2], arguments[3].getDoubleValue());
    if (arguments.size() == 3 && arguments[0] == "choose")
        return choose (arguments[1], arguments[2]);
    if (arguments.size() == 4 && arguments[0] == "screenshot")
        return screenshot (arguments[1], juce::File (arguments[2]), arguments[3].getFloatValue());

    std::cerr << usage << std::endl;
    return 2;
}
