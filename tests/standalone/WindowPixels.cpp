/*
 * Reads pixels back from the X server with XGetImage and turns them into JUCE images and colours.
 * The picture is cut from the root window, while a single colour is read from the window itself.
 * Both share one mask-based pixel conversion, and both give an empty result when no image comes
 * back.
 */
#include "PluginEditor.h"

// After the framework's headers, whose names X11's macros would take.
#include "WindowPixels.h"

#include <X11/Xutil.h>

#include <memory>

namespace fretlark::test
{
namespace
{
// XDestroyImage releases the pixel data along with the structure, which a plain delete would not.
struct ImageFree
{
    void operator() (XImage* image) const { XDestroyImage (image); }
};

juce::Colour colourOf (const XImage& image, unsigned long pixel)
{
    const auto channel = [pixel] (unsigned long mask)
    {
        // The mask's trailing zeros are the shift: 0xff0000 gives 16, so pixel 0x123456 yields
        // 0x12. Without the zero test an empty mask would loop for ever. Channels are taken to be
        // eight bits wide.
        auto shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return (juce::uint8) ((pixel >> shift) & 0xff);
    };
    return juce::Colour (channel (image.red_mask), channel (image.green_mask), channel (image.blue_mask));
}
} // namespace

juce::Image screenOverWindow (Display* display, Window window, float scale)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes (display, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    const auto root = DefaultRootWindow (display);
    XTranslateCoordinates (display, window, root, 0, 0, &x, &y, &child);

    // The rectangle must lie wholly on the screen, or the X server answers with a BadMatch error.
    const std::unique_ptr<XImage, ImageFree> pixels (
        XGetImage (display, root, x, y, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap));
    if (pixels == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
    for (int row = 0; row < attributes.height; ++row)
        for (int column = 0; column < attributes.width; ++column)
            image.setPixelAt (column, row, colourOf (*pixels, XGetPixel (pixels.get(), column, row)));

    const auto width = juce::roundToInt ((float) image.getWidth() * scale);
    const auto height = juce::roundToInt ((float) image.getHeight() * scale);
    if (width == image.getWidth())
        return image;
    return image.rescaled (width, height, juce::Graphics::highResamplingQuality);
}

juce::Point<int> editorPointInWindow (Display* display, Window window, juce::Point<int> designPoint)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes (display, window, &attributes);
    // The bottom border is taken to be as wide as the side ones, and what is left over lies above
    // the editor: a window 8 wider and 34 taller than the design gives border 4 and top 30.
    const auto border = (attributes.width - QuillonEditor::designWidth) / 2;
    const auto top = attributes.height - border - QuillonEditor::designHeight;
    return designPoint + juce::Point<int> (border, top);
}

juce::Colour colourAt (Display* display, Window window, juce::Point<int> pointInWindow)
{
    const std::unique_ptr<XImage, ImageFree> pixel (
        XGetImage (display, window, pointInWindow.x, pointInWindow.y, 1, 1, AllPlanes, ZPixmap));
    return pixel != nullptr ? colourOf (*pixel, XGetPixel (pixel.get(), 0, 0)) : juce::Colour();
}
} // namespace fretlark::test
