/*
 * Draws the whole editor into an image at three window sizes and compares single pixels with the
 * palette. Points are given on an 1100 x 760 design canvas and scaled to the size under test, so
 * one table serves all three. The logo is judged by how much of its box is drawn rather than by
 * exact pixels.
 */
#include "EditorTestSupport.h"

namespace
{
using namespace editortest;

const juce::Colour background { 0xff10101b };
const juce::Colour panel { 0xff1a1a2c };
const juce::Colour outline { 0xff35354f };
const juce::Colour mint { 0xffa9ffd1 };

// A point of the design canvas where the drawing is certain, and its colour.
struct Probe
{
    const char* what;
    float x, y;
    juce::Colour colour;
};

// The two meter probes rely on render() setting the input level to 0.5: one lies in the filled
// half, the other on the bare track.
const Probe probes[] = {
    { "window below the learn row", 700.0f, 750.0f, background },
    { "window right of the status bar", 1090.0f, 80.0f, background },
    { "window between the first two panels", 342.0f, 300.0f, background },
    { "panel 1 below the steppers", 300.0f, 425.0f, panel },
    { "panel 3 below the take buttons", 1000.0f, 420.0f, panel },
    { "panel 4 between its rows", 700.0f, 515.0f, panel },
    { "status bar between confidence and meter", 736.0f, 103.0f, panel },
    { "meter track past the level", 1040.0f, 102.5f, outline },
    { "meter filled to half the input level", 850.0f, 102.5f, mint },
    { "morph pad's own fill", 398.0f, 200.0f, background },
};

struct RenderSize
{
    int width, height;
};

class EditorRendering : public EditorTest, public ::testing::WithParamInterface<RenderSize>
{
protected:
    juce::Image render()
    {
        const auto size = GetParam();
        editor->setSize (size.width, size.height);
        // Must come before the snapshot, which shows the meter at this level.
        processor->inputLevel.store (0.5f);
        return keepSnapshot (*editor, "editor-" + juce::String (size.width) + "x" + juce::String (size.height));
    }

    juce::Colour at (const juce::Image& image, float designX, float designY)
    {
        const auto size = GetParam();
        // At 880 x 608 both factors are 0.8, so design point (700, 750) becomes pixel (560, 600).
        // The cast rounds down, which keeps points inside the canvas inside the image.
        return image.getPixelAt ((int) (designX * (float) size.width / 1100.0f),
                                 (int) (designY * (float) size.height / 760.0f));
    }
};

TEST_P (EditorRendering, PaintsTheLayoutInThePalette)
{
    const auto image = render();
    ASSERT_EQ (image.getWidth(), GetParam().width);
    ASSERT_EQ (image.getHeight(), GetParam().height);

    for (const auto& probe : probes)
        EXPECT_EQ (at (image, probe.x, probe.y).toString(), probe.colour.toString()) << probe.what;
}

TEST_P (EditorRendering, DrawsTheLogoInItsBox)
{
    const auto image = render();

    // 64 rows of 158 points make 10112 probes, so between 506 and 5055 of them must differ from
    // the background.
    int drawn = 0, probed = 0;
    for (float y = 10.0f; y < 74.0f; y += 1.0f)
        for (float x = 22.0f; x < 338.0f; x += 2.0f, ++probed)
            drawn += at (image, x, y) != background ? 1 : 0;

    EXPECT_GT (drawn, probed / 20) << "the logo box is nearly empty";
    EXPECT_LT (drawn, probed / 2) << "the logo box is filled over, not a logo on the window";
}

INSTANTIATE_TEST_SUITE_P (Sizes,
                          EditorRendering,
                          ::testing::Values (RenderSize { 880, 608 }, RenderSize { 1100, 760 }, RenderSize { 1540, 1064 }));
} // namespace
