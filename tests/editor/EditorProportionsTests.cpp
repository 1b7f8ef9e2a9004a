/*
 * Checks how the editor lays itself out once it has been told to keep its proportions. The
 * parameterized test forces a window size on it and compares child components with their places on
 * an 1100 x 760 design, scaled evenly and centred. The last test covers resizing by the corner,
 * where the size itself is held to that ratio and to limits, and shows that an editor without the
 * setting stretches freely.
 */
#include "EditorTestSupport.h"

namespace
{
using namespace editortest;

struct WindowSize
{
    int width, height;
};

// The standalone's editor, which keeps its proportions in whatever size its
// window manager gives the window.
class EditorKeepingProportions : public EditorTest, public ::testing::WithParamInterface<WindowSize>
{
protected:
    EditorKeepingProportions() { editor->keepProportions(); }
};

TEST_P (EditorKeepingProportions, LetterboxesTheCanvasScaledAlikeAndCentred)
{
    const auto size = GetParam();
    // Between these two calls the editor takes the size exactly as given, even one off the ratio
    // or outside its limits. The last test shows that a resize without them is corrected.
    editor->followWindow (true);
    editor->setBoundsConstrained ({ 0, 0, size.width, size.height });
    editor->followWindow (false);
    ASSERT_EQ (editor->getWidth(), size.width) << "the editor did not take the room its window gave it";
    ASSERT_EQ (editor->getHeight(), size.height);

    // The tighter direction sets the scale and the other gets margins. At 1592 x 536 the height
    // gives 0.705 against 1.447 for the width, so the canvas is about 776 wide with 408 left free
    // on each side.
    const auto scale = juce::jmin (size.width / 1100.0f, size.height / 760.0f);
    const auto canvas = juce::AffineTransform::scale (scale).translated ((size.width - 1100.0f * scale) / 2.0f,
                                                                         (size.height - 760.0f * scale) / 2.0f);
    const std::pair<juce::Component*, juce::Rectangle<float>> expected[] = {
        { &inspect.presetBox(), { 360, 22, 260, 34 } },
        { &inspect.pad(), { 368, 170, 364, 240 } },
        { &inspect.control (4), { 38, 542, 88, 119 } },
        { &inspect.control (14), { 968, 542, 88, 119 } },
        { &inspect.learnButton (3), { 396, 713, 114, 26 } },
        { &inspect.exportButton(), { 930, 333, 128, 28 } },
        { &inspect.transcribedExportButton(), { 930, 379, 128, 27 } },
    };

    const auto window = editor->getLocalBounds().toFloat();
    for (const auto& [child, design] : expected)
    {
        // getBounds leaves out the component's own transform, which has to be applied to find
        // where it is drawn.
        const auto placed = child->getBounds().toFloat().transformedBy (child->getTransform());
        const auto wanted = design.transformedBy (canvas);
        EXPECT_EQ (placed.toNearestInt(), wanted.toNearestInt()) << size.width << " x " << size.height;
        // Half a pixel of slack allows for fractional edges after scaling.
        EXPECT_TRUE (window.expanded (0.5f).contains (placed)) << "cut off at " << size.width << " x " << size.height;
    }

    // Round knobs: a knob is scaled alike both ways.
    const auto knob = inspect.control (4).getTransform();
    EXPECT_FLOAT_EQ (knob.mat00, knob.mat11) << "a knob is stretched at " << size.width << " x " << size.height;
}

// The sizes cover scale 1, windows bound by height and one bound by width (880 x 1064). 792 x 496
// is below the resize minimum and 2400 x 1300 above the maximum.
INSTANTIATE_TEST_SUITE_P (Sizes,
                          EditorKeepingProportions,
                          ::testing::Values (WindowSize{ 1100, 760 },
                                             WindowSize{ 1592, 536 },
                                             WindowSize{ 792, 496 },
                                             WindowSize{ 880, 1064 },
                                             WindowSize{ 2400, 1300 }));

TEST_F (EditorTest, KeepsItsProportionsWhenResizedByItsCornerInTheStandaloneOnly)
{
    // A plug-in's editor stretches with its host's window, as before.
    editor->setBoundsConstrained ({ 0, 0, 1540, 760 });
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1540, 760));
    EXPECT_FALSE (editor->keepsProportions());

    editor->setBoundsConstrained ({ 0, 0, 1100, 760 });
    editor->keepProportions();
    editor->setBoundsConstrained ({ 0, 0, 1320, 760 });
    // The requested 1320 x 760 has a ratio of 1.737, while the design's is 1.447. The tolerance
    // leaves room for whole-pixel sizes.
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1100.0 / 760.0, 0.005)
        << "the corner gave " << editor->getWidth() << " x " << editor->getHeight();
    const auto* limits = editor->getConstrainer();
    // The limits are 0.8 and 1.4 times the design size in both directions, so they keep the ratio
    // too.
    EXPECT_EQ (limits->getMinimumWidth(), 880);
    EXPECT_EQ (limits->getMinimumHeight(), 608);
    EXPECT_EQ (limits->getMaximumWidth(), 1540);
    EXPECT_EQ (limits->getMaximumHeight(), 1064);
}
} // namespace
