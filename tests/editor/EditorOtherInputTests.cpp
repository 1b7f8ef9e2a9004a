/*
 * Checks when the editor points the user at the input channel they aren't tracking. The first test
 * feeds levels tick by tick to OtherInputWatch alone. The fixture then runs the whole path: a sine
 * on one side of a stereo block goes through the processor, the editor's timer callback follows,
 * and the resulting pointer text is passed to EditorStatus. Blocks and ticks are paired by hand,
 * so lengths can be counted exactly in ticks.
 */
#include "EditorTestSupport.h"

#include "EditorStatus.h"
#include "OtherInputWatch.h"

#include <cmath>
#include <vector>

namespace
{
using namespace editortest;

// The gate lies between the two levels, so loud counts as heard and quiet as silent.
constexpr float gate = 0.01f, loud = 0.5f, quiet = 0.001f;
constexpr int notice = OtherInputWatch::ticksToNotice;

// A stretch of ticks alike: the choice, and the tracked and the other
// channel's levels; the other is loud only one tick in every `otherEvery`.
struct Stretch
{
    int ticks;
    int choice;
    float tracked, other;
    // With 1 the other channel is loud on each tick, since tick % 1 is 0.
    int otherEvery = 1;
};

TEST (OtherInputWatch, PointsAtTheOtherChannelOnlyAfterTheTrackedOneStaysSilentWhileItCarriesTheGuitar)
{
    // Choice 0 tracks the left, 1 the right and 2 the sum of both. For notes now and then, the
    // other channel is loud about every notice / 2 ticks over twice the notice time, and those
    // gaps must not reset the wait. In the last case the tracked channel is silent for 2 * notice
    // - 2 ticks in all, but its longest unbroken run is notice - 1, so nothing is pointed at.
    const struct
    {
        const char* what;
        std::vector<Stretch> stretches;
        int expected; // the channel pointed at, -1 for none
    } cases[] = {
        { "left tracked and silent, the guitar on the right", { { notice, 0, quiet, loud } }, 1 },
        { "right tracked and silent, the guitar on the left", { { notice, 1, quiet, loud } }, 0 },
        { "the same a tick too soon", { { notice - 1, 0, quiet, loud } }, -1 },
        { "the guitar on the tracked channel as well", { { notice, 0, loud, loud } }, -1 },
        { "the stereo sum, which hears both", { { notice, 2, quiet, loud } }, -1 },
        { "silence on both", { { notice, 0, quiet, quiet } }, -1 },
        { "notes now and then on the other channel", { { notice * 2, 0, quiet, loud, notice / 2 } }, 1 },
        { "pointing, then the tracked channel is heard", { { notice, 0, quiet, loud }, { 1, 0, loud, loud } }, -1 },
        { "pointing, then the stereo sum is chosen", { { notice, 0, quiet, loud }, { 1, 2, quiet, loud } }, -1 },
        { "pointing, then the right is chosen and stays silent",
          { { notice, 0, quiet, loud }, { notice - 1, 1, quiet, loud } },
          -1 },
        { "pointing, then the guitar falls silent as long again",
          { { notice, 0, quiet, loud }, { notice, 0, quiet, quiet } },
          -1 },
        { "the tracked channel heard a moment in between",
          { { notice - 1, 0, quiet, loud }, { 1, 0, loud, loud }, { notice - 1, 0, quiet, loud } },
          -1 },
    };

    for (const auto& c : cases)
    {
        OtherInputWatch watch;
        // One watch runs through all stretches of a case, so its count carries over, while tick
        // restarts at 0 and makes the other channel's first tick in a stretch take that stretch's
        // level.
        for (const auto& stretch : c.stretches)
            for (int tick = 0; tick < stretch.ticks; ++tick)
                watch.tick (
                    stretch.choice, stretch.tracked, tick % stretch.otherEvery == 0 ? stretch.other : quiet, gate);
        // Only the state after the last tick is checked, so the cases that begin by pointing test
        // that the pointer is withdrawn.
        EXPECT_EQ (watch.channelToPointAt(), c.expected) << c.what;
    }
}

// The editor fed by a processor playing a guitar into one side of a stereo
// input, one block a timer tick.
class EditorOtherInput : public EditorTest
{
protected:
    EditorOtherInput() { processor->prepareToPlay (48000.0, 512); }

    void playFor (int ticks, int guitarChannel)
    {
        for (int tick = 0; tick < ticks; ++tick)
        {
            juce::AudioBuffer<float> audio (2, 512);
            // Clearing both channels leaves the side without the guitar at exact silence.
            audio.clear();
            // A cycle of 110 Hz lasts about 436 samples at 48000 Hz, so a 512-sample block ends
            // mid-cycle. Counting phase on across blocks keeps the wave free of jumps.
            for (int n = 0; n < audio.getNumSamples(); ++n)
                audio.setSample (guitarChannel, n, 0.3f * (float) std::sin (2.0 * M_PI * 110.0 * (phase++) / 48000.0));
            juce::MidiBuffer midi;
            processor->processBlock (audio, midi);
            editor->timerCallback();
        }
    }

    double phase = 0.0;
};

TEST_F (EditorOtherInput, NamesTheChooserAndTheChoiceUntilTheTrackedChannelIsChosen)
{
    const juce::String pointer = "THE TRACKED LEFT INPUT IS SILENT, THE RIGHT IS NOT / IN \"01 / TRACK YOUR GUITAR\", "
                                 "CHOOSE \"Track right input\"";

    // One tick short of the limit, so the single tick played next is the one that must bring up
    // the pointer.
    playFor (notice - 1, 1);
    EXPECT_EQ (editor->otherInputPointer(), "") << "pointed before the left had been silent for long";

    playFor (1, 1);
    EXPECT_EQ (editor->otherInputPointer(), pointer);
    const auto status = EditorStatus::read (*processor, editor->otherInputPointer());
    EXPECT_EQ (status.statusNotice, pointer);
    EXPECT_FALSE (status.noticeIsTrouble) << "a pointer is drawn as trouble";
    EXPECT_EQ (status.hintLine, "PLAY A CLEAN GUITAR DI / RAISE INPUT GAIN IF NEEDED") << "the hint line changed";
    keepSnapshot (*editor, "editor-points-at-the-other-input");

    // Combo box ids start at 1 here and parameter values at 0, so id 2 gives 1.0. The synchronous
    // notification makes the change take effect before the next line reads it.
    inspect.inputBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (plainValueOf (*processor, P::inputChannel), 1.0f) << "the chooser did not choose the right input";
    playFor (1, 1);
    EXPECT_EQ (editor->otherInputPointer(), "") << "the pointer stayed once the right input was chosen";
    EXPECT_TRUE (EditorStatus::read (*processor, editor->otherInputPointer()).statusNotice.isEmpty());
}

TEST_F (EditorOtherInput, SaysNothingInMidiInputModeOrWhenTheTrackedChannelCarriesTheGuitar)
{
    playFor (notice, 0);
    EXPECT_EQ (editor->otherInputPointer(), "") << "pointed away from the channel the guitar is on";

    setPlain (P::source, 1.0f);
    // The same signal that brings up the pointer in the test above, so only the MIDI source can be
    // what keeps it away.
    playFor (notice, 1);
    EXPECT_EQ (editor->otherInputPointer(), "") << "pointed at an input in MIDI-input mode";
}
} // namespace
