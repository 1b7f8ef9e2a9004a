/*
 * Drives the morph pad with made-up mouse events and reads cutoff and drive back from the
 * processor, while a listener counts the gestures a host would be told of. Position maps to cutoff
 * from left to right and to drive from bottom to top. The tests cover clicks, drags that leave the
 * pad or never began on it, an editor closed in mid-drag, resized windows, and a handle moved by
 * the parameters alone. Gesture counts add up over a test, so they are cleared before each click
 * whose gestures are checked.
 */
#include "EditorTestSupport.h"

#include <map>

namespace
{
using namespace editortest;

// Counts the host gestures opened and closed on the pad's two parameters.
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (P& p) : processor (p)
    {
        for (auto parameter : { P::cutoff, P::drive })
            parameterOf (processor, parameter).addListener (this);
    }

    // The parameters belong to the processor and keep a plain pointer to this listener, so it must
    // unregister while the processor is still alive.
    ~GestureCounter() override
    {
        for (auto parameter : { P::cutoff, P::drive })
            parameterOf (processor, parameter).removeListener (this);
    }

    // Filled by the index JUCE reports but read with P's enumerators, so the two numberings must
    // agree.
    std::map<int, int> begun, ended;

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override { ++(starting ? begun : ended)[index]; }

    P& processor;
};

class MorphPad : public EditorTest
{
protected:
    QuillonPad& pad() { return inspect.pad(); }
    float cutoff() { return processor->normalized (P::cutoff); }
    float drive() { return processor->normalized (P::drive); }

    void click (juce::Point<float> at)
    {
        pad().mouseDown (mouseAt (pad(), at));
        pad().mouseUp (mouseAt (pad(), at));
    }

    // Looking up a parameter that had no gesture adds a zero entry, so a missing gesture fails as
    // 0 against 1.
    void expectOneGestureEach (const char* what)
    {
        for (auto parameter : { P::cutoff, P::drive })
        {
            EXPECT_EQ (gestures.begun[parameter], 1) << what << ": gestures begun on " << P::id (parameter);
            EXPECT_EQ (gestures.ended[parameter], 1) << what << ": gestures ended on " << P::id (parameter);
        }
    }

    // A member of the derived fixture, so it is built after the processor and destroyed before it.
    GestureCounter gestures { *processor };
};

struct ClickCase
{
    const char* where;
    float x, y; // in the pad's own 364 x 240 coordinates
    float cutoff, drive;
};

// Cutoff is x / 364 and drive is 1 - y / 240, since y grows downwards: (91, 60) gives 0.25 and
// 0.75.
const ClickCase clickCases[] = {
    { "centre", 182.0f, 120.0f, 0.5f, 0.5f },
    { "top left", 0.0f, 0.0f, 0.0f, 1.0f },
    { "bottom right", 364.0f, 240.0f, 1.0f, 0.0f },
    { "left quarter, upper quarter", 91.0f, 60.0f, 0.25f, 0.75f },
};

TEST_F (MorphPad, AClickSetsFilterAndDriveAsOneGestureEach)
{
    ASSERT_EQ (pad().getWidth(), 364);
    ASSERT_EQ (pad().getHeight(), 240);

    for (const auto& c : clickCases)
    {
        gestures.begun.clear();
        gestures.ended.clear();
        click ({ c.x, c.y });
        EXPECT_NEAR (cutoff(), c.cutoff, 1.0e-4) << c.where;
        EXPECT_NEAR (drive(), c.drive, 1.0e-4) << c.where;
        expectOneGestureEach (c.where);
    }
}

TEST_F (MorphPad, ADragPastTheEdgeStopsTheFilterAtItsEndWhileDriveFollows)
{
    pad().mouseDown (mouseAt (pad(), { 182.0f, 120.0f }));
    pad().mouseDrag (mouseAt (pad(), { 300.0f, 180.0f }));
    // 520 lies beyond the right edge at 364, so cutoff holds at 1, while y still counts: 1 - 60 /
    // 240 = 0.75.
    pad().mouseDrag (mouseAt (pad(), { 520.0f, 60.0f }));
    EXPECT_EQ (cutoff(), 1.0f);
    EXPECT_NEAR (drive(), 0.75f, 1.0e-4);

    pad().mouseUp (mouseAt (pad(), { 520.0f, 60.0f }));
    expectOneGestureEach ("a drag");
}

TEST_F (MorphPad, ADragWithoutAPressOnThePadChangesNothing)
{
    const auto before = std::make_pair (cutoff(), drive());
    pad().mouseDrag (mouseAt (pad(), { 10.0f, 10.0f }));
    pad().mouseUp (mouseAt (pad(), { 10.0f, 10.0f }));

    EXPECT_EQ (std::make_pair (cutoff(), drive()), before);
    EXPECT_TRUE (gestures.begun.empty() && gestures.ended.empty()) << "a stray drag opened or closed a gesture";
}

TEST_F (MorphPad, ClosingTheEditorMidDragClosesBothGestures)
{
    pad().mouseDown (mouseAt (pad(), { 100.0f, 100.0f }));
    // No mouseUp is sent, so the gestures can only be ended by the editor's destruction.
    editor.reset();
    expectOneGestureEach ("closing mid-drag");
}

TEST_F (MorphPad, TheSamePointOnThePadGivesTheSameValuesAtAnyWindowSize)
{
    // The last size stretches the width by 1.4 and leaves the height alone, so the two axes scale
    // differently.
    for (auto [width, height] : { std::pair { 880, 608 }, std::pair { 1540, 1064 }, std::pair { 1540, 760 } })
    {
        editor->setSize (width, height);
        click ({ 91.0f, 60.0f });
        EXPECT_NEAR (cutoff(), 0.25f, 1.0e-4) << width << " x " << height;
        EXPECT_NEAR (drive(), 0.75f, 1.0e-4) << width << " x " << height;
    }
}

// The handle's centre dot is solid mint; it is drawn from the parameters, so
// it follows a change made anywhere else.
TEST_F (MorphPad, TheHandleFollowsTheParametersWithoutThePointer)
{
    const auto mint = juce::Colour (0xffa9ffd1);
    const auto handleColourAt = [this] (int x, int y)
    { return pad().createComponentSnapshot (pad().getLocalBounds()).getPixelAt (x, y); };

    processor->setNormalized (P::cutoff, 0.75f);
    processor->setNormalized (P::drive, 0.25f);
    // 0.75 * 364 = 273 across and (1 - 0.25) * 240 = 180 down.
    EXPECT_EQ (handleColourAt (273, 180), mint) << "no handle where the parameters put it";

    processor->setNormalized (P::cutoff, 0.25f);
    processor->setNormalized (P::drive, 0.75f);
    EXPECT_EQ (handleColourAt (91, 60), mint) << "the handle did not move with the parameters";
    EXPECT_NE (handleColourAt (273, 180), mint) << "the handle stayed behind";
}
} // namespace
