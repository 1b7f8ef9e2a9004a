// The guitar note decision driven by exact, scripted analyses (one every 4 ms,
// like the tracker's), so thresholds can be hit precisely.

#include "EngineTestSupport.h"

#include <limits>

namespace quillon::test
{
namespace
{

constexpr float played = 0.3f; // well above the gate; gives velocity 127 at the default sensitivity

// A stretch of constant input. The pitch is a note number with a fraction, so 60.5 lies halfway
// between notes 60 and 61. Sections follow each other without a gap, and the analyses keep their 4
// ms grid across the joins.
struct Section
{
    double milliseconds;
    float level;
    float pitch;
    bool voiced = true;
};

// The expected list is the complete output in order, so one event too many fails a case just as a
// missing one does.
struct DecisionCase
{
    const char* behaviour;
    bool bends;
    std::vector<Section> input;
    std::vector<Event> expected;
};

std::ostream& operator<< (std::ostream& os, const DecisionCase& c) { return os << c.behaviour; }

class EngineNoteDecision : public EngineTest, public ::testing::WithParamInterface<DecisionCase>
{
protected:
    void play (const Section& s) { rig.play (rig.samples (s.milliseconds), s.level, s.pitch, s.voiced); }
};

// The first list is taken by value, so the caller's own list stays as it was while the second is
// added to the copy.
std::vector<Event> joined (std::vector<Event> a, const std::vector<Event>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// A change of note gives two centred bends in a row: one closes the old note, the other opens the
// new one. With a range of 2, pitch 61 over note 60 is 8192 + 4096 = 12288, and 62 would be 16384,
// limited to 16383, so 62.3 adds no further bend. From 62.36 the note becomes 62, and the
// remaining 0.36 is 0.36 * 4096 = 1475 steps, giving 9667. A section of 4 or 5 ms holds a single
// analysis, which is how the cases without a repeated pitch are made.
const DecisionCase decisionCases[] {
    { "a steady note starts once, its centred bend first",
      false,
      { { 200, played, 60.0f } },
      { bend (8192), noteOn (60, 127) } },
    { "a slow drift up to 60.7 keeps note 60",
      false,
      { { 40, played, 60.0f }, { 20, played, 60.3f }, { 20, played, 60.5f }, { 20, played, 60.6f }, { 20, played, 60.7f } },
      { bend (8192), noteOn (60, 127) } },
    { "the first pitch more than 0.72 above the note starts the next one",
      false,
      { { 40, played, 60.0f }, { 20, played, 60.5f }, { 20, played, 60.7f }, { 20, played, 60.75f } },
      { bend (8192), noteOn (60, 127), noteOff (60), bend (8192), bend (8192), noteOn (61, 127) } },
    { "a leap to another note starts it",
      false,
      { { 40, played, 60.0f }, { 40, played, 64.0f } },
      { bend (8192), noteOn (60, 127), noteOff (60), bend (8192), bend (8192), noteOn (64, 127) } },
    { "with bends a bend up to 62.3 keeps note 60 and is sent as bends",
      true,
      { { 40, played, 60.0f }, { 30, played, 61.0f }, { 30, played, 62.0f }, { 30, played, 62.3f } },
      joined (bendRangeAnnouncement (2), { bend (8192), noteOn (60, 127), bend (12288), bend (16383) }) },
    { "with bends a bend up to 62.34, within range + 0.35, keeps note 60",
      true,
      { { 40, played, 60.0f }, { 30, played, 61.0f }, { 30, played, 62.0f }, { 30, played, 62.34f } },
      joined (bendRangeAnnouncement (2), { bend (8192), noteOn (60, 127), bend (12288), bend (16383) }) },
    { "with bends a pitch more than range + 0.35 away starts its note, then bends the rest",
      true,
      { { 40, played, 60.0f }, { 30, played, 61.0f }, { 30, played, 62.0f }, { 30, played, 62.36f } },
      joined (bendRangeAnnouncement (2),
              { bend (8192), noteOn (60, 127), bend (12288), bend (16383), noteOff (60), bend (8192), bend (8192),
                noteOn (62, 127), bend (9667) }) },
    { "unvoiced analyses start nothing", false, { { 300, played, 60.0f, false } }, {} },
    { "voiced analyses below the gate start nothing", false, { { 300, 0.003f, 60.0f } }, {} },
    { "a single voiced analysis starts nothing",
      false,
      { { 5, played, 60.0f }, { 100, played, 0.0f, false } },
      {} },
    { "pitches that never repeat start nothing",
      false,
      { { 4, played, 60.0f }, { 4, played, 62.0f }, { 4, played, 64.0f }, { 4, played, 66.0f }, { 4, played, 68.0f } },
      {} },
    { "quiet input ends the note",
      false,
      { { 100, played, 60.0f }, { 150, 0.0f, 0.0f, false } },
      { bend (8192), noteOn (60, 127), noteOff (60), bend (8192) } },
    { "a run of unvoiced analyses ends the note",
      false,
      { { 100, played, 60.0f }, { 150, played, 0.0f, false } },
      { bend (8192), noteOn (60, 127), noteOff (60), bend (8192) } },
    { "notes outside 0..127 are limited",
      false,
      { { 40, played, 130.0f } },
      { bend (8192), noteOn (127, 127) } },
};

TEST_P (EngineNoteDecision, ProducesTheExpectedMidi)
{
    // Set before the first sample, because a change of bends during a note would reset the engine
    // and end it.
    rig.controls.bends = GetParam().bends;

    for (const auto& section : GetParam().input)
        play (section);

    EXPECT_EQ (rig.eventsOnly(), GetParam().expected) << "when " << GetParam().behaviour;
}

INSTANTIATE_TEST_SUITE_P (Engine,
                          EngineNoteDecision,
                          ::testing::ValuesIn (decisionCases),
                          [] (const auto& info) { return testName (info.param.behaviour); });

//==============================================================================
class EngineNoteStart : public EngineTest
{
};

// An analysis arrives with the last sample of each hop. At 48 kHz a hop is 192 samples, so the
// second one comes at sample 383, counted from 0. The channel of 5 shows that both events carry
// the chosen channel.
TEST_F (EngineNoteStart, ComesAtTheSecondVoicedAnalysisWithBendBeforeNoteOn)
{
    rig.controls.channel = 5;
    rig.play (rig.samples (100), played, 45.0f);

    const int secondAnalysis = 2 * rig.hop - 1;
    ASSERT_EQ (rig.events.size(), 2u) << "a steady note should produce one bend and one note-on";
    EXPECT_EQ (rig.events[0].sample, secondAnalysis) << "the centred bend should come with the second analysis";
    EXPECT_EQ (rig.events[0].event, bend (8192, 5));
    EXPECT_EQ (rig.events[1].sample, secondAnalysis) << "the note-on should come with the second analysis";
    EXPECT_EQ (rig.events[1].event, noteOn (45, 127, 5));
    EXPECT_EQ (rig.engine.publishedOutputNote.load(), 45);
    EXPECT_EQ (rig.engine.publishedNote.load(), 45);
    EXPECT_EQ (rig.engine.publishedVelocity.load(), 127);
    EXPECT_FLOAT_EQ (rig.engine.publishedConfidence.load(), 0.95f);
}

TEST_F (EngineNoteStart, StartsTheSynthAtTheNotesOwnPitchWithoutGlide)
{
    // Stops one sample short of the second analysis. The step below then supplies that analysis by
    // hand, and the pitch is read right where the note starts.
    rig.play (2 * rig.hop - 1, played, 57.25f);
    rig.noteSteps (played, { true, true, 57.25f, 0.95f });

    // About 223.2 Hz, not the 220 Hz of note 57: the synth starts on the played pitch, quarter
    // tone included, although bends are off.
    const float expected = 440.0f * std::exp2 ((57.25f - 69.0f) / 12.0f);
    EXPECT_NEAR (rig.engine.currentHz, expected, 1e-3f) << "a note out of silence should not glide";
    EXPECT_NEAR (rig.engine.targetHz, expected, 1e-3f) << "the synth should follow the pitch around the note";
    EXPECT_TRUE (rig.engine.gate);
}

TEST_F (EngineNoteStart, ChannelOutsideOneToSixteenIsLimited)
{
    rig.controls.channel = 40;
    rig.play (rig.samples (20), played, 60.0f);
    EXPECT_EQ (rig.eventsOnly(), (std::vector<Event> { bend (8192, 16), noteOn (60, 127, 16) }));
}

//==============================================================================
struct VelocityCase
{
    float sensitivity;
    float peak;
    int velocity;
    int publishedVelocity;
};

class EngineVelocity : public EngineTest, public ::testing::WithParamInterface<VelocityCase>
{
};

TEST_P (EngineVelocity, ComesFromThePickPeak)
{
    const auto [sensitivity, peak, velocity, publishedVelocity] = GetParam();
    rig.controls.sensitivity = sensitivity;
    // The quietest case has a peak of 0.0005, which would never open the gate at its usual level.
    rig.controls.gateLevel = 0.0001f;
    // 20 ms is five analyses, enough to start the note on the second and to show that the others
    // do not start it again.
    rig.play (rig.samples (20), peak, 60.0f);

    const auto noteOns = rig.eventsOfType (Event::noteOn);
    ASSERT_EQ (noteOns.size(), 1u);
    EXPECT_EQ (noteOns[0].event.value, velocity) << "sensitivity " << sensitivity << ", peak " << peak;
    EXPECT_EQ (rig.engine.publishedVelocity.load(), publishedVelocity) << "the editor shows the level truncated";
}

INSTANTIATE_TEST_SUITE_P (Engine,
                          EngineVelocity,
                          ::testing::Values (VelocityCase { 1.0f, 0.35f, 127, 127 },
                                             VelocityCase { 1.0f, 0.35f / 4.0f, 64, 63 },
                                             VelocityCase { 1.0f, 0.0005f, 6, 6 },
                                             VelocityCase { 4.0f, 0.35f / 4.0f, 127, 127 },
                                             VelocityCase { 0.25f, 0.35f, 64, 63 },
                                             VelocityCase { 1.0f, 0.9f, 127, 127 }));

//==============================================================================
class EngineBendRange : public EngineTest
{
protected:
    // The silence has to outlast the whole release. From 0.3 the fast level needs about 57 ms to
    // fall below the quiet level, at 12 ms per time constant, and the note ends 22 ms later, so
    // 150 ms leaves room to spare.
    void playNoteAndLetItEnd()
    {
        rig.play (rig.samples (40), played, 60.0f);
        rig.play (rig.samples (150), 0.0f, 0.0f, false);
    }

    // Collects the controller events alone, in the order sent. The range announcement is the
    // source of controllers in these tests, so the result can be compared with whole
    // announcements, and an empty list means there was none.
    std::vector<Event> announcementsOn (int channel) const
    {
        std::vector<Event> result;

        for (const auto& e : rig.events)
            if (e.event.type == Event::controller && e.event.channel == channel)
                result.push_back (e.event);

        return result;
    }
};

// A change of channel or range resets the engine, yet returning to channel 1 brings no second
// announcement. The record of what each channel was told must therefore outlive a reset, and has
// to be kept for each channel separately.
TEST_F (EngineBendRange, IsAnnouncedOncePerChannelBeforeItsFirstNote)
{
    rig.controls.bends = true;
    playNoteAndLetItEnd();
    playNoteAndLetItEnd();
    EXPECT_EQ (announcementsOn (1), bendRangeAnnouncement (2)) << "later notes on the channel need no announcement";
    // The announcement takes events 0 to 5, so the first note's centred bend is event 6.
    EXPECT_EQ (rig.events[6].event, bend (8192)) << "the announcement comes before the note's bend";

    rig.controls.channel = 2;
    playNoteAndLetItEnd();
    EXPECT_EQ (announcementsOn (2), bendRangeAnnouncement (2, 2)) << "a new channel hears the range first";

    rig.controls.channel = 1;
    playNoteAndLetItEnd();
    EXPECT_EQ (announcementsOn (1), bendRangeAnnouncement (2)) << "channel 1 still knows the range";

    rig.controls.bendRange = 5;
    playNoteAndLetItEnd();
    EXPECT_EQ (announcementsOn (1), joined (bendRangeAnnouncement (2), bendRangeAnnouncement (5)))
        << "a changed range is announced again";
}

// Neither channel nor range changes here, so the second announcement can only come from prepare
// clearing the record.
TEST_F (EngineBendRange, IsAnnouncedAgainAfterPrepare)
{
    rig.controls.bends = true;
    playNoteAndLetItEnd();
    rig.engine.prepare (48000.0);
    playNoteAndLetItEnd();
    EXPECT_EQ (announcementsOn (1), joined (bendRangeAnnouncement (2), bendRangeAnnouncement (2)));
}

TEST_F (EngineBendRange, IsNotAnnouncedWithoutBends)
{
    playNoteAndLetItEnd();
    EXPECT_TRUE (announcementsOn (1).empty());
}

//==============================================================================
class EngineRelease : public EngineTest
{
protected:
    // Plays until the engine's fast level first counts as quiet; returns that sample.
    int silenceUntilQuiet()
    {
        // Quiet means below 0.65 times the gate, 0.0026 at the default gate of 0.004. Going sample
        // by sample finds the exact crossing. If the level is already quiet nothing is played, and
        // the result is then simply the last sample played.
        while (rig.engine.fastLevel >= 0.65f * rig.controls.gateLevel)
            rig.play (1, 0.0f, 0.0f, false);

        // rig.now is the sample to be played next, so the one just played is one less.
        return rig.now - 1;
    }
};

// 22 ms is 1056 samples. The first quiet sample counts as number 1, so the count first exceeds
// 1056 exactly 1056 samples after it.
TEST_F (EngineRelease, ComesAfter22MillisecondsBelowTheQuietLevel)
{
    rig.play (rig.samples (100), played, 60.0f);
    const int firstQuiet = silenceUntilQuiet();
    rig.play (rig.samples (50), 0.0f, 0.0f, false);

    const auto offs = rig.eventsOfType (Event::noteOff);
    ASSERT_EQ (offs.size(), 1u) << "the note should end once";
    EXPECT_EQ (offs[0].sample - firstQuiet, (int) (0.022 * 48000))
        << "the note should end at the first sample more than 22 ms after the input fell quiet";
}

TEST_F (EngineRelease, ComesWithThe23rdUnvoicedAnalysis)
{
    rig.play (rig.samples (100), played, 60.0f);
    // The last sample of the next hop to be completed. After 4800 samples that is (25 + 1) * 192 -
    // 1 = 4991, and the note-off is due 22 hops later, at 9215.
    const int firstUnvoiced = (rig.now / rig.hop + 1) * rig.hop - 1;
    // The level stays up, so the quiet rule cannot end the note first and only the missing pitch
    // can.
    rig.play (rig.samples (200), played, 0.0f, false);

    const auto offs = rig.eventsOfType (Event::noteOff);
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (offs[0].sample, firstUnvoiced + 22 * rig.hop)
        << "22 unvoiced analyses (88 ms) should keep the note, the 23rd should end it";
}

// The level of 0.003 lies between the quiet level of 0.0026 and the gate of 0.004. The quiet rule
// therefore never applies, and the note can only end if these analyses are not accepted as voiced.
TEST_F (EngineRelease, VoicedAnalysesBelowTheGateCountAsUnvoiced)
{
    rig.play (rig.samples (100), played, 60.0f);
    rig.play (rig.samples (200), 0.003f, 60.0f); // above the quiet level, below the gate

    EXPECT_EQ (rig.eventsOfType (Event::noteOff).size(), 1u) << "a pitch under the gate should not keep the note";
}

// The release must differ from a reset, which sets the envelope to zero. The note is forgotten and
// the gate closed, while the envelope is still on its way down about 70 ms later.
TEST_F (EngineRelease, ClearsTheEnvelopeGateButNotTheEnvelopeAtOnce)
{
    rig.play (rig.samples (100), played, 60.0f);
    rig.play (rig.samples (150), 0.0f, 0.0f, false);

    EXPECT_EQ (rig.engine.inputNote, -1);
    EXPECT_EQ (rig.engine.playingNote, -1);
    EXPECT_FALSE (rig.engine.gate);
    EXPECT_GT (rig.engine.envelope, 0.0f) << "the synth should release, not stop";
    EXPECT_EQ (rig.engine.publishedNote.load(), -1);
    EXPECT_EQ (rig.engine.publishedVelocity.load(), 0);
    EXPECT_EQ (rig.engine.publishedOutputNote.load(), -1);
}

//==============================================================================
class EngineRepluck : public EngineTest
{
protected:
    // Plays a section sample by sample; returns the sample at which the
    // engine saw a new attack, or -1.
    int playWatchingOnset (double milliseconds, float level, float pitch)
    {
        int onsetAt = -1;

        // One sample at a time, since the attack flag can only be seen between calls. Only the
        // change from clear to set counts, so a flag still up from before is not taken for a new
        // attack, and later attacks leave the first result as it is.
        for (int i = 0; i < rig.samples (milliseconds); ++i)
        {
            const bool before = rig.engine.onset;
            rig.play (1, level, pitch);

            if (! before && rig.engine.onset && onsetAt < 0)
                onsetAt = rig.now - 1;
        }

        return onsetAt;
    }
};

TEST_F (EngineRepluck, RestartsTheSameNoteAfterTheAttackWithANewVelocity)
{
    // Below the default, at which a level of 0.3 already gives 127. Here 0.05 gives 127 * sqrt
    // (0.05 / 0.35) = 48, well short of the limit, so a velocity left over from the first pluck
    // would show.
    rig.controls.sensitivity = 1.0f;
    rig.play (rig.samples (300), played, 60.0f);
    // 300 ms is more than six time constants of the slow level, which settles near 0.01. An attack
    // then needs a fast level above about 0.027, which 0.05 reaches within the first millisecond.
    rig.play (rig.samples (300), 0.01f, 60.0f); // the string dies down but still sounds
    const int attack = playWatchingOnset (200, 0.05f, 60.0f);
    ASSERT_GE (attack, 0) << "the new attack should be detected";

    const auto ons = rig.eventsOfType (Event::noteOn);
    ASSERT_EQ (ons.size(), 2u) << "the re-pluck should start the note again";
    EXPECT_EQ (ons[1].event, noteOn (60, 48)) << "the new velocity should come from the new attack";

    const int settled = attack + (int) (0.028 * 48000) + 1;
    // Rounds up to the end of a hop, taking settled itself if it is one. With an attack at sample
    // 28820, settled is 28820 + 1344 + 1 = 30165, and the analysis that follows ends hop 158, at
    // 158 * 192 - 1 = 30335.
    const int firstAnalysisAfter = (settled + 1 + rig.hop - 1) / rig.hop * rig.hop - 1;
    EXPECT_EQ (ons[1].sample, firstAnalysisAfter)
        << "the restart should wait for the first analysis more than 28 ms after the attack";
}

// The spacing is from the start of one pick to the start of the next. The note-ons include the one
// of the first pluck.
struct AttackPair
{
    double apartMilliseconds;
    size_t noteOns;
};

class EngineRepluckSpacing : public EngineTest, public ::testing::WithParamInterface<AttackPair>
{
protected:
    // A short pick burst over a sustained, voiced string.
    void pick()
    {
        // 0.006 is above the gate of 0.004, so between picks the string keeps its note and a
        // further note-on can only come from an attack.
        rig.play (rig.samples (5), played, 60.0f);
        rig.play (rig.samples (5), 0.006f, 60.0f);
    }
};

// The first pick starts the note out of silence and the second, 300 ms later, restarts it. The
// third follows at the distance under test, so only its count depends on the 75 ms.
TEST_P (EngineRepluckSpacing, AttacksCloserThan75MillisecondsCountOnce)
{
    pick();
    rig.play (rig.samples (290), 0.006f, 60.0f);
    pick();
    // A pick lasts 10 ms itself, so the pause is that much shorter than the distance between the
    // two starts.
    rig.play (rig.samples (GetParam().apartMilliseconds - 10), 0.006f, 60.0f);
    pick();
    rig.play (rig.samples (200), 0.006f, 60.0f);

    EXPECT_EQ (rig.eventsOfType (Event::noteOn).size(), GetParam().noteOns)
        << "two attacks " << GetParam().apartMilliseconds << " ms apart after the first pluck";
}

// One distance on either side of 75 ms: at 50 ms the third pick is ignored and two note-ons
// remain, at 100 ms it counts and makes three.
INSTANTIATE_TEST_SUITE_P (Engine,
                          EngineRepluckSpacing,
                          ::testing::Values (AttackPair { 50, 2 }, AttackPair { 100, 3 }));

//==============================================================================
class EngineHold : public EngineTest
{
};

TEST_F (EngineHold, LatchesTheFirstNoteUntilHoldIsOff)
{
    rig.controls.hold = true;
    rig.controls.bends = true;
    rig.play (rig.samples (40), played, 60.0f);
    // Each section tries another way to move the held note: a leap to a new note, then a pitch
    // within the bend range, then silence long enough to end any note not held.
    rig.play (rig.samples (100), played, 64.0f);
    rig.play (rig.samples (100), played, 60.8f);
    rig.play (rig.samples (500), 0.0f, 0.0f, false);

    EXPECT_EQ (rig.eventsOnly(), joined (bendRangeAnnouncement (2), { bend (8192), noteOn (60, 127) }))
        << "a held note ignores new notes, bends and the end of the input";
    EXPECT_FLOAT_EQ (rig.engine.pitchOffset, 0.0f) << "a held note does not follow the pitch";

    rig.controls.hold = false;
    // The quiet has lasted far beyond 22 ms by now. Its count must have gone on during hold, or
    // the note-off would come 22 ms after this sample.
    const int holdOff = rig.now;
    rig.play (1, 0.0f, 0.0f, false);

    ASSERT_EQ (rig.eventsOfType (Event::noteOff).size(), 1u);
    EXPECT_EQ (rig.eventsOfType (Event::noteOff)[0].sample, holdOff)
        << "with the input long silent the note should end at the first sample without hold";
}

// The latch must not take effect before there is a note to hold, or hold switched on in silence
// would block all playing.
TEST_F (EngineHold, StillStartsTheFirstNote)
{
    rig.controls.hold = true;
    rig.play (rig.samples (20), played, 52.0f);
    EXPECT_EQ (rig.eventsOnly(), (std::vector<Event> { bend (8192), noteOn (52, 127) }));
}

//==============================================================================
class EngineSwitching : public EngineTest
{
};

// The input never pauses, so the second note comes from the same ringing string. The reset
// discards the analyses already counted, and the next two have to agree before a note starts
// again.
TEST_F (EngineSwitching, TransposeEndsTheNoteAtOnceAndTheNextNoteIsTransposed)
{
    rig.play (rig.samples (100), played, 60.0f);
    rig.controls.transpose = 2;
    const int change = rig.now;
    rig.play (rig.samples (100), played, 60.0f);

    EXPECT_EQ (rig.eventsOnly(),
               (std::vector<Event> { bend (8192), noteOn (60, 127), noteOff (60), bend (8192), bend (8192), noteOn (62, 127) }));
    EXPECT_EQ (rig.events[2].sample, change) << "the note-off should come at the sample of the change";
    // The first new analysis can come no earlier than the change itself and the second is one hop
    // later. Here they fall on samples 4991 and 5183, with the change at 4800.
    EXPECT_GE (rig.events[5].sample, change + rig.hop) << "the new note needs two new analyses";
}

// Unlike transpose, this switch must not reset the engine. The playing note and the synth go on,
// and only the note at the output ends, so it can be sent again at once without waiting for new
// analyses.
TEST_F (EngineSwitching, MidiOutOffEndsOnlyTheMidiNoteAndOnSendsItAgain)
{
    rig.play (rig.samples (100), played, 60.0f);
    rig.controls.midiOut = false;
    const int off = rig.now;
    rig.play (rig.samples (100), played, 60.0f);

    EXPECT_GT (rig.engine.envelope, 0.9f) << "the synth should go on sounding without MIDI output";
    EXPECT_EQ (rig.engine.playingNote, 60);
    EXPECT_EQ (rig.engine.publishedOutputNote.load(), -1);

    rig.controls.midiOut = true;
    const int on = rig.now;
    rig.play (rig.samples (50), played, 60.0f);

    // The events after the first two, which started the note. Their order matters too: the bend
    // follows the note-off but comes before the note-on.
    const std::vector<TimedEvent> expected { { off, noteOff (60) }, { off, bend (8192) }, { on, bend (8192) },
                                             { on, noteOn (60, 127) } };
    ASSERT_EQ (rig.events.size(), 6u);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (rig.events[i + 2].event, expected[i].event) << "event " << i + 2;
        EXPECT_EQ (rig.events[i + 2].sample, expected[i].sample) << "event " << i + 2 << " should come at once";
    }

    EXPECT_EQ (rig.engine.publishedOutputNote.load(), 60);
}

// The panic ends the note at once, but the string may still ring. Without the wait its next two
// analyses would start the note again.
TEST_F (EngineSwitching, PanicWaitsForTheGuitarToFallQuiet)
{
    rig.play (rig.samples (100), played, 60.0f);
    rig.engine.reset (rig.sink(), true);
    EXPECT_EQ (rig.eventsOnly(), (std::vector<Event> { bend (8192), noteOn (60, 127), noteOff (60), bend (8192) }));

    rig.play (rig.samples (1000), played, 60.0f);
    // The fast level needs about 57 ms from 0.3 to fall below the quiet level. The remaining 13 ms
    // are too short, and the playing that follows must start the count of quiet afresh.
    rig.play (rig.samples (70), 0.0f, 0.0f, false); // quiet for only about 13 ms of it
    rig.play (rig.samples (200), played, 60.0f);
    EXPECT_EQ (rig.eventsOfType (Event::noteOn).size(), 1u) << "no note should start before 25 ms of quiet";
    EXPECT_TRUE (rig.engine.awaitQuiet);

    // Now about 57 ms of decay and the required 25 ms fit well within the 150 ms.
    rig.play (rig.samples (150), 0.0f, 0.0f, false);
    EXPECT_FALSE (rig.engine.awaitQuiet) << "25 ms of quiet should end the wait";
    rig.play (rig.samples (50), played, 60.0f);
    EXPECT_EQ (rig.eventsOfType (Event::noteOn).size(), 2u) << "after the wait a played note should start";
}

//==============================================================================
class EngineCounters : public EngineTest
{
};

TEST_F (EngineCounters, HoursOfRunningDoNotBlockAttacksOrReleases)
{
    // As after about 12 hours at 48 kHz without a pick attack or a sound.
    rig.engine.onsetSamples = std::numeric_limits<int>::max() - 10;
    rig.engine.quietSamples = std::numeric_limits<int>::max() - 10;
    rig.engine.unvoicedSamples = std::numeric_limits<int>::max() - 10;
    // 480 samples, far more than the 10 left before the largest int. A count that went on would
    // overflow and could turn negative, and then quiet or the time since the last attack would
    // seem too short for hours. The counts have to stop at the maximum instead.
    rig.play (rig.samples (10), 0.0f, 0.0f, false);

    EXPECT_EQ (rig.engine.quietSamples, std::numeric_limits<int>::max());
    EXPECT_EQ (rig.engine.unvoicedSamples, std::numeric_limits<int>::max());

    rig.play (rig.samples (5), played, 60.0f);
    // The time since the last attack must still read as more than 75 ms, which holds only if that
    // counter did not wrap either.
    EXPECT_TRUE (rig.engine.onset) << "an attack after a long silence should still count";
}

} // namespace
} // namespace quillon::test
