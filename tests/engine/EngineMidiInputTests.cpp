// The engine driven by incoming keys (source 1), as MIDI input handling sets
// it, and the configuration check that resets it.

#include "EngineTestSupport.h"

#include <functional>

namespace quillon::test
{
namespace
{

// Puts each test on source 1, so notes come from pressed keys and the silent input plays no part.
// The tests press and release keys between runs, and the engine acts on a change at the first
// sample of the next run, which is why many of them save rig.now just before it.
class EngineMidiInput : public EngineTest
{
protected:
    void SetUp() override { rig.controls.source = 1; }
};

// Two seconds of silence is far beyond the 22 ms of quiet that ends a guitar note, so a quiet rule
// wrongly applied to source 1 would show as an early note-off.
TEST_F (EngineMidiInput, AKeySoundsUntilItGoesUpWhateverTheGuitarDoes)
{
    rig.pressKey (60, 100);
    rig.runSilence (rig.samples (2000));
    EXPECT_EQ (rig.eventsOnly(), (std::vector<Event> { bend (8192), noteOn (60, 100) }))
        << "a held key should not be released by a silent guitar";
    EXPECT_EQ (rig.engine.publishedNote.load(), 60);
    EXPECT_EQ (rig.engine.publishedVelocity.load(), 100);

    const int up = rig.now;
    rig.releaseKey (60);
    rig.runSilence (10);

    // Two events start the note and two end it. The assertion stops the test here if there are
    // fewer, before the list is indexed below.
    ASSERT_EQ (rig.events.size(), 4u);
    EXPECT_EQ (rig.events[2].event, noteOff (60));
    EXPECT_EQ (rig.events[2].sample, up) << "the note should end with its key";
}

// The key goes up while hold is on, so its release has to be remembered. Nothing else happens when
// hold goes off, and the note-off must still come at that very sample.
TEST_F (EngineMidiInput, HoldKeepsTheNoteAfterItsKeyUntilHoldIsOff)
{
    rig.controls.hold = true;
    rig.pressKey (64, 90);
    rig.runSilence (100);
    rig.releaseKey (64);
    rig.runSilence (rig.samples (500));
    EXPECT_TRUE (rig.eventsOfType (Event::noteOff).empty()) << "with hold the note should sound on";

    rig.controls.hold = false;
    const int holdOff = rig.now;
    rig.runSilence (1);

    ASSERT_EQ (rig.eventsOfType (Event::noteOff).size(), 1u);
    EXPECT_EQ (rig.eventsOfType (Event::noteOff)[0].sample, holdOff)
        << "a key that went up while held should end its note as soon as hold is off";
}

// Each new key replaces the sounding one, which makes four note-ons. Releasing 67 must then bring
// a fifth, for 64, although 60 and 62 are also still down.
TEST_F (EngineMidiInput, TheSoundingKeyGoingUpHandsTheNoteToTheLatestKeyStillDown)
{
    for (const int key : { 60, 62, 64, 67 })
    {
        rig.pressKey (key, 100);
        rig.runSilence (100);
    }

    rig.releaseKey (67);
    rig.runSilence (10);

    const auto ons = rig.eventsOfType (Event::noteOn);
    ASSERT_EQ (ons.size(), 5u);
    EXPECT_EQ (ons.back().event.number, 64) << "the last key pressed of those still down should sound, not the first";
}

TEST_F (EngineMidiInput, ANoteReplacingASoundingOneGlidesAndOneOutOfSilenceDoesNot)
{
    // Equal temperament from A at 440 Hz on note 69: note 60 gives about 261.6 Hz and note 67
    // about 392 Hz.
    const auto hz = [] (int note) { return 440.0f * std::exp2 ((float) (note - 69) / 12.0f); };

    rig.pressKey (60, 100);
    rig.runSilence (1);
    EXPECT_FLOAT_EQ (rig.engine.currentHz, hz (60)) << "a note out of silence should start at its own pitch";

    rig.runSilence (rig.samples (100));
    rig.pressKey (67, 100);
    rig.runSilence (1);
    EXPECT_FLOAT_EQ (rig.engine.targetHz, hz (67));
    // One sample after the key press the pitch must still be below about 353 Hz, nine tenths of
    // the target. A jump would already read 392 Hz.
    EXPECT_LT (rig.engine.currentHz, 0.9f * hz (67)) << "the next note should glide from the last, not jump";
}

// 120 + 24 would be 144. The limit has to apply to the synth's pitch as well as to the MIDI note,
// so the target is that of note 127, about 12544 Hz.
TEST_F (EngineMidiInput, TransposeLimitsTheNoteTo127)
{
    rig.controls.transpose = 24;
    rig.pressKey (120, 64);
    rig.runSilence (10);

    EXPECT_EQ (rig.eventsOnly(), (std::vector<Event> { bend (8192), noteOn (127, 64) }));
    EXPECT_EQ (rig.engine.playingNote, 127);
    EXPECT_FLOAT_EQ (rig.engine.targetHz, 440.0f * std::exp2 ((127.0f - 69.0f) / 12.0f));
}

// 10 - 24 would be -14, which becomes note 0. Its frequency is written out as a figure here.
TEST_F (EngineMidiInput, TransposeBelowZeroPlaysTheLowestNote)
{
    rig.controls.transpose = -24;
    rig.pressKey (10, 64);
    rig.runSilence (10);

    EXPECT_EQ (rig.eventsOnly(), (std::vector<Event> { bend (8192), noteOn (0, 64) }));
    EXPECT_FLOAT_EQ (rig.engine.targetHz, 8.175798f);
}

// With a range of 2 semitones the wheel's 1.0 is 8192 + 8192 / 2 = 12288, and -2.0 is the bottom,
// 0. Moving on to -1.999 is worth only about 4 steps, so no bend goes out.
TEST_F (EngineMidiInput, ThePitchWheelIsPassedOnAsBendsEvery10Milliseconds)
{
    rig.controls.bends = true;
    rig.pressKey (60, 100);
    rig.engine.wheelBend = 1.0f;
    rig.runSilence (rig.samples (10));
    rig.engine.wheelBend = -2.0f;
    rig.runSilence (rig.samples (10));
    rig.engine.wheelBend = -1.999f; // within 16 steps of the last bend sent
    rig.runSilence (rig.samples (30));

    // The range announcement made with bends on consists of controller events, so it does not
    // count among these three.
    const auto bends = rig.eventsOfType (Event::pitchBend);
    ASSERT_EQ (bends.size(), 3u) << "the centred bend, then one bend for each real change";
    EXPECT_EQ (bends[1].event, bend (12288));
    EXPECT_EQ (bends[2].event, bend (0));
    EXPECT_EQ (bends[2].sample - bends[1].sample, rig.samples (10)) << "bends should be checked every 10 ms";
    // 60 - 1.999 is 58.001. The synth takes even the small move that was not worth a MIDI bend, so
    // its pitch and the last bend sent may differ slightly.
    EXPECT_NEAR (rig.engine.targetHz, 440.0f * std::exp2 ((58.001f - 69.0f) / 12.0f), 1e-3f)
        << "the synth should follow the wheel";
}

TEST_F (EngineMidiInput, AWheelMoveOfMoreThan16StepsIsPassedOn)
{
    rig.controls.bends = true;
    rig.pressKey (60, 100);
    rig.engine.wheelBend = 1.0f;
    rig.runSilence (rig.samples (20));
    // One semitone is 8192 / 2 = 4096 steps, so this is 12288 + 20 = 12308, just past the 16 steps
    // that are held back.
    rig.engine.wheelBend = 1.0f + 20.0f / 4096.0f; // 20 steps at a bend range of 2
    rig.runSilence (rig.samples (20));

    const auto bends = rig.eventsOfType (Event::pitchBend);
    ASSERT_EQ (bends.size(), 3u) << "the centred bend, the wheel's bend, then its move of 20 steps";
    EXPECT_EQ (bends[2].event, bend (12308));
}

TEST_F (EngineMidiInput, NoBendsAreSentWithBendsOff)
{
    rig.pressKey (60, 100);
    rig.engine.wheelBend = 1.0f;
    rig.runSilence (rig.samples (50));
    EXPECT_EQ (rig.eventsOfType (Event::pitchBend).size(), 1u) << "only the note's centred bend";
}

// The stamps number the key presses from 1 upwards and the counter holds the last one given. A
// reset leaves both, so a later press still gets a higher stamp than the earlier ones; prepare is
// what sets them to zero.
TEST_F (EngineMidiInput, ResetEmptiesTheHeldKeysButKeepsTheirStamps)
{
    rig.pressKey (60, 100);
    rig.pressKey (64, 80);
    rig.engine.reset (rig.sink(), false);

    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (rig.engine.heldVelocity[note], 0) << "key " << note << " should be up after a reset";

    EXPECT_EQ (rig.engine.pressOrder[60], 1u);
    EXPECT_EQ (rig.engine.pressOrder[64], 2u);
    EXPECT_EQ (rig.engine.pressCounter, 2u);
}

//==============================================================================
struct SettingChange
{
    const char* setting;
    // Applied to the controls while a note sounds. It has to leave a value different from the one
    // in force, or the configuration check would find nothing to reset for.
    std::function<void (Controls&)> change;
};

class EngineConfiguration : public EngineTest, public ::testing::WithParamInterface<SettingChange>
{
};

// The key is never released here. The note must still end and stay ended, because the reset also
// empties the held keys and leaves nothing to start it again from.
TEST_P (EngineConfiguration, AChangedSettingEndsTheNoteAtOnce)
{
    rig.controls.source = 1;
    rig.pressKey (60, 100);
    rig.runSilence (100);

    GetParam().change (rig.controls);
    const int changed = rig.now;
    rig.runSilence (100);

    const auto offs = rig.eventsOfType (Event::noteOff);
    ASSERT_EQ (offs.size(), 1u) << "changing " << GetParam().setting << " should end the note";
    EXPECT_EQ (offs[0].sample, changed);
    EXPECT_EQ (rig.engine.inputNote, -1);
    // An ordinary release lets the envelope fade out, so a level of exactly zero after only 100
    // samples tells a reset from a release.
    EXPECT_FLOAT_EQ (rig.engine.envelope, 0.0f) << "a reset silences the synth at once";
    EXPECT_EQ (rig.engine.publishedNote.load(), -1);
}

// The rig's other settings stay as they are, so each case proves that its own setting alone causes
// the reset. The bend range counts even while bends are off.
INSTANTIATE_TEST_SUITE_P (
    Engine,
    EngineConfiguration,
    ::testing::Values (SettingChange { "source", [] (Controls& c) { c.source = 0; } },
                       SettingChange { "channel", [] (Controls& c) { c.channel = 3; } },
                       SettingChange { "transpose", [] (Controls& c) { c.transpose = -5; } },
                       SettingChange { "bend range", [] (Controls& c) { c.bendRange = 7; } },
                       SettingChange { "arpeggiator", [] (Controls& c) { c.arp = true; } },
                       SettingChange { "bends", [] (Controls& c) { c.bends = true; } }),
    [] (const auto& info) { return testName (info.param.setting); });

class EngineUnchangedConfiguration : public EngineTest
{
};

TEST_F (EngineUnchangedConfiguration, OtherSettingsLeaveTheNoteAlone)
{
    rig.controls.source = 1;
    rig.pressKey (60, 100);
    rig.controls.cutoffHz = 5000.0f;
    rig.controls.shape = 2;
    rig.controls.sensitivity = 3.0f;
    rig.controls.tempoBpm = 90.0f;
    rig.runSilence (100);

    EXPECT_TRUE (rig.eventsOfType (Event::noteOff).empty());
}

//==============================================================================
class EnginePrepare : public EngineTest
{
};

// prepare is given no sink to send events to, so it can only forget the note. The checks cover
// what would otherwise carry over: the notes, the key stamps, the glide, the oscillator phase and
// the record of announced bend ranges.
TEST_F (EnginePrepare, ForgetsTheSoundingNoteWithoutANoteOffAndResetsNextTime)
{
    rig.controls.source = 1;
    rig.pressKey (60, 100);
    rig.runSilence (100);
    rig.engine.prepare (44100.0);

    EXPECT_EQ (rig.engine.outputNote, -1) << "the processor owes that note-off, not the engine";
    EXPECT_EQ (rig.engine.inputNote, -1);
    EXPECT_EQ (rig.engine.playingNote, -1);
    // No source has the number -1, so the comparison with the current source must fail, whatever
    // that source is.
    EXPECT_EQ (rig.engine.lastSource, -1) << "the next configuration check must reset";
    EXPECT_EQ (rig.engine.sampleRate, 44100.0);
    EXPECT_EQ (rig.engine.tracker.sampleRate, 44100.0);
    EXPECT_EQ (rig.engine.currentHz, 110.0f);
    EXPECT_EQ (rig.engine.targetHz, 110.0f);
    EXPECT_EQ (rig.engine.pressCounter, 0u);
    EXPECT_EQ (rig.engine.pressOrder[60], 0u);
    EXPECT_EQ (rig.engine.heldVelocity[60], 0);
    // With -1 no range counts as announced, so the next note with bends on announces it again.
    EXPECT_EQ (rig.engine.sentBendRange[0], -1);
    EXPECT_EQ (rig.engine.phase1, 0.0);
    EXPECT_EQ (rig.engine.lastBend, 8192);
    EXPECT_EQ (rig.eventsOfType (Event::noteOff).size(), 0u);

    // The processor sends the owed note-off; the engine must not send another.
    rig.events.push_back ({ rig.now, noteOff (60) });
    // These two bring the list from two events to four, the same pair the engine itself sends at
    // the end of a note. Any event from the engine in the next 10 samples would make it five.
    rig.events.push_back ({ rig.now, bend (8192) });
    rig.runSilence (10);
    EXPECT_EQ (rig.events.size(), 4u) << "the reset after a prepare should send nothing";
}

// The engine's own outputNote is already -1 after prepare, so the published one is what still
// tells which note is owed a note-off.
TEST_F (EnginePrepare, KeepsThePublishedValuesForTheProcessorToReset)
{
    rig.controls.source = 1;
    rig.pressKey (60, 100);
    rig.runSilence (10);
    rig.engine.prepare (48000.0);

    EXPECT_EQ (rig.engine.publishedOutputNote.load(), 60);
    EXPECT_EQ (rig.engine.publishedNote.load(), 60);
}

} // namespace
} // namespace quillon::test
