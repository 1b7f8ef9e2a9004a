/*
 * Feeds short blocks of incoming MIDI to a processor and checks what they do to parameters, to the
 * engine's note state and to the events sent out. A test first sets parameters or arms a learn
 * target, then runs a block whose messages carry sample offsets, then reads the state back. Blocks
 * run on the same rig build on one another: held keys, the last controller value and an armed
 * target all carry over. Where cases must not affect each other, the loop builds a fresh
 * ProcessorRig for every pass.
 */
#include "ProcessorRig.h"

namespace
{
using namespace rig;
using P = QuillonProcessor;

// Values stored in learnTarget to arm learning; -1 there means that nothing is being learned.
constexpr int learnX = 0, learnY = 1, learnHold = 2, learnPanic = 3;

class MidiInputTest : public ProcessorTest
{
protected:
    void learn (int target) { rig.processor->learnTarget.store (target); }
    int learning() const { return rig.processor->learnTarget.load(); }
    float plain (P::Parameter parameter) const { return rig.plain (parameter); }
};

TEST_F (MidiInputTest, LearningAFreeControllerAssignsItAndTheSameMessageMovesTheAxis)
{
    learn (learnX);
    // The arguments are sample offset, controller number and value, with an optional channel at
    // the end.
    rig.block (64, { controller (3, 74, 64) });

    EXPECT_EQ (plain (P::ccX), 74.0f);
    EXPECT_EQ (learning(), -1) << "learning should end once assigned";
    EXPECT_NEAR (rig.processor->normalized (P::cutoff), 64.0f / 127.0f, 1e-6f);
    // Value 64 is about 0.504 of the travel, which on a straight line from 70 to 14000 Hz would be
    // near 7090; the cutoff range is skewed towards low frequencies, so it lands near 1489.
    EXPECT_NEAR (plain (P::cutoff), 1489.0f, 2.0f);
}

TEST_F (MidiInputTest, AControllerThatDrivesAnotherTargetIsNotLearnedAndKeepsDrivingIt)
{
    // Assigning 74 to X by hand sets up the conflict: the same number then arrives while Y is
    // waiting to learn.
    rig.set (P::ccX, 74.0f);
    learn (learnY);
    const auto driveBefore = plain (P::drive);
    // Channel 9 shows that a controller is matched by its number, whatever channel it comes in on.
    rig.block (64, { controller (0, 74, 127, 9) });

    // -1 means that no controller is assigned, so the refused number was not stored for Y.
    EXPECT_EQ (plain (P::ccY), -1.0f);
    EXPECT_EQ (learning(), learnY) << "learning should stay armed after a conflict";
    EXPECT_EQ (plain (P::cutoff), 14000.0f) << "the controller should still move the cutoff";
    EXPECT_EQ (plain (P::drive), driveBefore);

    // Only a number that belongs to a different target is a conflict. Here 74 already drives X, so
    // learning it for X succeeds, and its value 0 still moves the cutoff to the bottom of the
    // range.
    learn (learnX);
    rig.block (64, { controller (0, 74, 0) });
    EXPECT_EQ (learning(), -1) << "a controller can be learned again for the target it drives";
    EXPECT_EQ (plain (P::cutoff), 70.0f);
}

TEST_F (MidiInputTest, TheMessageThatTeachesHoldDoesNotToggleIt)
{
    learn (learnHold);
    rig.block (64, { controller (0, 64, 127) });
    EXPECT_EQ (plain (P::ccHold), 64.0f);
    EXPECT_EQ (plain (P::hold), 0.0f);

    // No low value comes between 127 and 100, yet this counts as a press. The value of the
    // teaching message must therefore not be kept as the previous level, or the first real press
    // would be lost.
    rig.block (64, { controller (0, 64, 100) });
    EXPECT_EQ (plain (P::hold), 1.0f) << "the next press should toggle hold";
}

TEST_F (MidiInputTest, TheHoldControllerTogglesOnlyOnARiseTo64OrMore)
{
    rig.set (P::ccHold, 64.0f);
    // Hold flips when the value goes from below 64 to 64 or more. The first 127 turns it on and
    // the repeat does nothing; 0 only arms the next rise, so 100 turns it off; 63 arms again and
    // 64 turns it on.
    const struct
    {
        int value;
        float holdAfter;
    } steps[] = { { 0, 0.0f }, { 127, 1.0f }, { 127, 1.0f }, { 0, 1.0f }, { 100, 0.0f }, { 63, 0.0f }, { 64, 1.0f } };

    for (const auto& step : steps)
    {
        // All steps run on one rig because a rise can only be seen against the value of the step
        // before.
        rig.block (32, { controller (0, 64, step.value) });
        EXPECT_EQ (plain (P::hold), step.holdAfter) << "after hold controller value " << step.value;
    }
}

TEST_F (MidiInputTest, TheLearnedPanicFiresOnARiseAndIsNotFiredByTheMessageThatTeachesIt)
{
    rig.set (P::source, 1.0f);
    learn (learnPanic);
    // The key leaves note 60 sounding after the block, so that the panic further down has a note
    // to end.
    rig.block (64, { controller (0, 20, 127), keyDown (1, 60, 100) });
    EXPECT_EQ (plain (P::ccPanic), 20.0f);
    EXPECT_EQ (rig.eventsOfType (Event::noteOff).size(), 0u);

    rig.set (P::hold, 1.0f);
    // The 127 at sample 10 rises from the 0 and panics; the repeat at sample 20 is no rise and
    // must do nothing.
    rig.block (64, { controller (0, 20, 0), controller (10, 20, 127), controller (20, 20, 127) });
    EXPECT_EQ (rig.eventsOfType (Event::noteOff).size(), 1u) << "panic should fire once, on the rise";
    EXPECT_EQ (plain (P::hold), 0.0f);
    EXPECT_TRUE (rig.processor->engine.awaitQuiet);
}

TEST_F (MidiInputTest, AllSoundOffAndAllNotesOffPanicOnAnyChannelInBothModes)
{
    for (const auto number : { 120, 123 })
        for (const auto source : { 0, 1 })
        {
            // A fresh rig per combination keeps the note-off count below to this one panic.
            ProcessorRig run;
            run.set (P::source, (float) source);
            run.block (64, { keyDown (0, 60, 100) });
            run.set (P::hold, 1.0f);
            // The value is 0 here and 127 in the axis test below, and both panic: unlike a learned
            // panic, this one needs no rise.
            run.block (64, { controller (7, number, 0, 16) });

            const auto context = "controller " + std::to_string (number) + ", source " + std::to_string (source);
            EXPECT_EQ (run.plain (P::hold), 0.0f) << context;
            EXPECT_TRUE (run.processor->engine.awaitQuiet) << context;
            EXPECT_EQ (run.processor->engine.inputNote, -1) << context;
            // The source number doubles as the expected count: with source 1 the key sounded and
            // gets one note-off, with source 0 the key was ignored and there is nothing to end.
            EXPECT_EQ (run.eventsOfType (Event::noteOff).size(), (size_t) source) << context;
            EXPECT_TRUE (quillon::test::followsNoteDiscipline (run.events)) << context;
        }
}

TEST_F (MidiInputTest, AnAxisControllerThatIsAlsoAllNotesOffMovesItsAxisAndPanics)
{
    // A number assigned to an axis keeps its standard meaning too, so one message must do both
    // jobs: 127 takes the drive to its top and the panic clears hold.
    rig.set (P::ccY, 123.0f);
    rig.set (P::hold, 1.0f);
    rig.block (64, { controller (0, 123, 127) });
    EXPECT_EQ (plain (P::drive), 1.0f);
    EXPECT_EQ (plain (P::hold), 0.0f);
}

TEST_F (MidiInputTest, NotesAreIgnoredInGuitarMode)
{
    // With the source left at guitar, a wheel at 0 must not store the -2 semitones it would give
    // in keyboard mode.
    rig.block (64, { keyDown (0, 60, 100), wheel (1, 0), keyUp (2, 60) });
    EXPECT_TRUE (rig.events.empty());
    EXPECT_EQ (rig.processor->engine.inputNote, -1);
    EXPECT_EQ (rig.processor->engine.wheelBend, 0.0f);
}

// Last-note priority: a sequence of keys and what sounds after it.
TEST_F (MidiInputTest, TheMostRecentlyPressedHeldKeySounds)
{
    // The level belongs to the key that sounds, not to the latest message: in "three keys",
    // letting go of 67 returns to 64, and letting go of 64 returns to 60 with its own 90/127. A
    // velocity 0 for key 62, which was never down, leaves 60 alone.
    const struct
    {
        const char* name;
        std::vector<IncomingMidi> keys;
        bool hold;
        int soundingAfter;
        float levelAfter;
    } cases[] = {
        { "return to the older key", { keyDown (0, 60, 100), keyDown (1, 64, 50), keyUp (2, 64) }, false, 60, 100.0f / 127.0f },
        { "background release", { keyDown (0, 60, 100), keyDown (1, 64, 50), keyUp (2, 60) }, false, 64, 50.0f / 127.0f },
        { "last key up", { keyDown (0, 60, 100), keyDown (1, 64, 50), keyUp (2, 64), keyUp (3, 60) }, false, -1, 0.0f },
        { "last key up with hold", { keyDown (0, 60, 100), keyUp (3, 60) }, true, 60, 100.0f / 127.0f },
        { "velocity 0 is a release", { keyDown (0, 60, 100), keyDown (1, 62, 0) }, false, 60, 100.0f / 127.0f },
        { "velocity 0 ends the note", { keyDown (0, 60, 100), keyDown (1, 60, 0) }, false, -1, 0.0f },
        { "three keys", { keyDown (0, 60, 90), keyDown (1, 64, 80), keyDown (2, 67, 70), keyUp (3, 67), keyUp (4, 64) }, false, 60, 90.0f / 127.0f },
    };

    for (const auto& c : cases)
    {
        ProcessorRig run;
        run.set (P::source, 1.0f);
        run.set (P::hold, c.hold ? 1.0f : 0.0f);
        run.block (64, c.keys);

        EXPECT_EQ (run.processor->engine.inputNote, c.soundingAfter) << c.name;
        EXPECT_EQ (run.processor->engine.publishedOutputNote.load(), c.soundingAfter) << c.name;
        // With no note sounding the level is not compared, so the 0 in those rows plays no part.
        if (c.soundingAfter >= 0)
        {
            EXPECT_FLOAT_EQ (run.processor->engine.noteLevel, c.levelAfter) << c.name;
        }
        EXPECT_TRUE (quillon::test::followsNoteDiscipline (run.events)) << c.name;

        run.set (P::hold, 0.0f);
        run.block (64, { controller (0, 123, 0) });
    }
}

TEST_F (MidiInputTest, ATransposeChangeBetweenTwoNotesResetsBeforeTheSecond)
{
    rig.set (P::source, 1.0f);
    rig.block (64, { keyDown (0, 60, 100) });
    rig.set (P::transpose, 12.0f);
    rig.processor->engine.heldVelocity[50] = 9; // reset clears every held key
    rig.block (64, { keyDown (10, 62, 100) });

    EXPECT_EQ (rig.processor->engine.heldVelocity[50], 0);
    EXPECT_EQ (rig.processor->engine.publishedOutputNote.load(), 74);
    // The old note must end as 60, the number it was sent with, and not as 72, which the new
    // transpose would give. The bend is centred before the new note starts at 62 + 12 = 74.
    const std::vector<Event> expected { noteOff (60), bend (8192), bend (8192), noteOn (74, 100) };
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ (rig.lastBlockEvents.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (rig.lastBlockEvents[i].event, expected[i]) << "event " << i;
}

TEST_F (MidiInputTest, ThePitchWheelBendsByTheBendRange)
{
    // The wheel has 14 bits with its centre at 8192, and the range here is 2 semitones: 12288
    // gives (12288 - 8192) / 8192 * 2 = 1. The top value, 16383, is one step short of the full
    // range, while 0 reaches it exactly.
    const struct
    {
        int wheel;
        float semitones;
    } cases[] = { { 8192, 0.0f }, { 0, -2.0f }, { 16383, 2.0f * 8191.0f / 8192.0f }, { 12288, 1.0f } };

    rig.set (P::source, 1.0f);
    for (const auto& c : cases)
    {
        rig.block (16, { wheel (0, c.wheel) });
        EXPECT_FLOAT_EQ (rig.processor->engine.wheelBend, c.semitones) << "wheel " << c.wheel;
    }
}

} // namespace
