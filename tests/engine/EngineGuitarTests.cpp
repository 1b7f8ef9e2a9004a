// Guitar mode end to end: real signals through the real pitch tracker.

#include "EngineTestSupport.h"

namespace quillon::test
{
namespace
{

// Feeds sines, wobbling tones, plucked strings and silence to the engine and checks the notes it
// detects: when they start, how loud they are, and when they end or start again. Nothing here sets
// a pitch by hand, so timing depends on the tracker's analyses, 4 ms apart. To know those moments,
// one test runs a second tracker beside the engine on the same samples. The fixture does not
// prepare that tracker, so a test that uses it must do so first, at the rig's rate.
class EngineGuitar : public EngineTest
{
protected:
    // Samples at which a second tracker, fed the same input, gives voiced
    // analyses: the moments the engine's own tracker does too.
    template <typename Signal>
    std::vector<int> runWatchingAnalyses (int count, Signal&& signal)
    {
        std::vector<int> voiced;

        for (int i = 0; i < count; ++i)
        {
            // Drawn once and given to both trackers. Signals can carry a phase or a string's
            // state, so a second call would hand the engine a different sample.
            const float x = signal (rig.now);
            const auto r = shadow.process (x, rig.controls.lowestNote, rig.controls.highestNote, rig.controls.confidence);

            // Noted before the engine runs this sample, while now is still its number, so it
            // compares directly with event samples.
            if (r.ready && r.voiced)
                voiced.push_back (rig.now);

            rig.run (1, [x] (int) { return x; });
        }

        return voiced;
    }

    std::vector<int> noteNumbersOn() const
    {
        std::vector<int> notes;

        for (const auto& e : rig.eventsOfType (Event::noteOn))
            notes.push_back (e.event.number);

        return notes;
    }

    PitchTracker shadow;
};

// A sine whose pitch wobbles around a note by the given depth in semitones.
auto vibrato (double note, double depth, double wobbleHz)
{
    // The phase is summed step by step, because a sine of the momentary frequency times n would
    // jump as the frequency changes. The step assumes 48 kHz.
    return [=, phase = 0.0] (int n) mutable
    {
        const double pitch = note + depth * std::sin (2.0 * pi * wobbleHz * n / 48000.0);
        phase += 440.0 * std::exp2 ((pitch - 69.0) / 12.0) / 48000.0;
        return 0.5f * (float) std::sin (2.0 * pi * phase);
    };
}

TEST_F (EngineGuitar, SteadyNoteStartsAtTheSecondVoicedAnalysis)
{
    shadow.prepare (48000.0);
    const auto voiced = runWatchingAnalyses (rig.samples (200), sine (110.0, 0.5f));
    ASSERT_GE (voiced.size(), 2u) << "the tracker should find the 110 Hz sine";

    ASSERT_EQ (rig.events.size(), 2u) << "one steady note: its centred bend and its note-on";
    EXPECT_EQ (rig.events[0].event, bend (8192));
    // 110 Hz is two octaves below 440, so the note is 69 - 24 = 45.
    EXPECT_EQ (rig.events[1].event, noteOn (45, 127));
    EXPECT_EQ (rig.events[1].sample, voiced[1]) << "the note should start with the second voiced analysis";
    EXPECT_EQ (voiced[1] - voiced[0], rig.samples (4)) << "analyses should come 4 ms apart";
    EXPECT_EQ (rig.engine.publishedOutputNote.load(), 45);
    EXPECT_GT (rig.engine.publishedConfidence.load(), 0.99f);
}

class EngineGuitarRates : public EngineGuitar, public ::testing::WithParamInterface<double>
{
};

TEST_P (EngineGuitarRates, FindTheSameNoteAtEveryRate)
{
    rig.prepare (GetParam());
    rig.run (rig.samples (300), sine (110.0, 0.5f, GetParam()));
    EXPECT_EQ (noteNumbersOn(), std::vector<int> { 45 }) << "at " << GetParam() << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Engine, EngineGuitarRates, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST_F (EngineGuitar, APluckedStringPlaysOneNoteThatEndsAsItDiesAway)
{
    PluckedString string (196.0, 0.5f, 48000.0, 0.985f);
    rig.run (rig.samples (4000), string);

    EXPECT_EQ (noteNumbersOn(), std::vector<int> { 55 }) << "a G string should give G3, once";
    ASSERT_EQ (rig.eventsOfType (Event::noteOff).size(), 1u) << "the note should end when the string has died away";
    EXPECT_EQ (rig.engine.inputNote, -1);
}

TEST_F (EngineGuitar, HarderPicksGiveHigherVelocities)
{
    int previous = 0;

    for (const float strength : { 0.01f, 0.04f, 0.15f })
    {
        // A new rig for each strength, so no earlier note is still sounding when the string is
        // picked. Only the strongest pick may reach 127, the top velocity, or the strict
        // comparison fails.
        EngineRig pluck;
        pluck.controls.sensitivity = 1.0f;
        PluckedString string (196.0, strength);
        pluck.run (rig.samples (300), string);

        const auto ons = pluck.eventsOfType (Event::noteOn);
        ASSERT_EQ (ons.size(), 1u) << "a pick of strength " << strength << " should start one note";
        EXPECT_GT (ons[0].event.value, previous) << "a pick of strength " << strength << " should sound harder";
        EXPECT_TRUE (followsNoteDiscipline (pluck.events));
        previous = ons[0].event.value;
    }
}

TEST_F (EngineGuitar, ARepluckedStringStartsItsNoteAgain)
{
    PluckedString first (196.0, 0.1f, 48000.0, 0.99f, 1);
    rig.run (rig.samples (400), first);
    // Were the first note over, the second would be an ordinary start and prove nothing about
    // restarting.
    ASSERT_EQ (rig.engine.inputNote, 55) << "the first pluck should still sound when the string is picked again";
    const int repluck = rig.now;
    PluckedString second (196.0, 0.5f, 48000.0, 0.985f, 7);
    rig.run (rig.samples (400), second);

    const auto ons = rig.eventsOfType (Event::noteOn);
    ASSERT_EQ (ons.size(), 2u) << "the re-pluck should restart the note";
    EXPECT_EQ (ons[1].event.number, 55);
    EXPECT_GT (ons[1].sample - repluck, rig.samples (28)) << "the restart should wait for the pitch to settle";
    EXPECT_GT (ons[1].event.value, ons[0].event.value) << "the harder re-pluck should have the higher velocity";
}

TEST_F (EngineGuitar, SilenceAndHumBelowTheGateStartNothing)
{
    rig.runSilence (rig.samples (1000));
    rig.run (rig.samples (1000), sine (110.0, 0.003f));
    EXPECT_TRUE (rig.events.empty());
}

TEST_F (EngineGuitar, VibratoIsSentAsAtMostAHundredBendsASecondOnOneNote)
{
    rig.controls.bends = true;
    // A depth of 0.4 keeps the pitch within half a semitone of note 60, so no other note is
    // nearer.
    rig.run (rig.samples (2000), vibrato (60.0, 0.4, 5.0));

    EXPECT_EQ (noteNumbersOn(), std::vector<int> { 60 }) << "vibrato should not change the note";
    const auto bends = rig.eventsOfType (Event::pitchBend);
    EXPECT_GT (bends.size(), 50u) << "the vibrato should be followed";
    // Two seconds hold 200 checks, and the centred bend at the note's start makes 201.
    EXPECT_LE (bends.size(), 201u) << "bends should be checked at most every 10 ms";

    // A bend range of 2 semitones spans 8192 steps to each side, so 0.4 semitones are 1638 steps;
    // 200 more allow for tracking error.
    for (const auto& b : bends)
        EXPECT_NEAR (b.event.value, 8192, 0.4 * 8192 / 2 + 200)
            << "a bend at sample " << b.sample << " should stay within the vibrato's depth";
}

TEST_F (EngineGuitar, TransposeRestartsTheNoteOnlyOnceTheTrackerHasRefilled)
{
    const auto tone = sine (110.0, 0.5f);
    rig.run (rig.samples (200), tone);
    rig.controls.transpose = 12;
    const int change = rig.now;
    rig.run (rig.samples (200), tone);

    const auto offs = rig.eventsOfType (Event::noteOff);
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (offs[0].sample, change) << "the note should end at the change";
    EXPECT_EQ (noteNumbersOn(), (std::vector<int> { 45, 57 }));
    // Together 1344 samples, or 28 ms at 48 kHz; the 192 are one analysis interval.
    EXPECT_GT (rig.eventsOfType (Event::noteOn)[1].sample - change, 1152 + 192)
        << "the reset tracker needs its history back before a note is confirmed";
}

TEST_F (EngineGuitar, PanicIgnoresTheRingingStringUntilItFallsQuiet)
{
    const auto tone = sine (110.0, 0.5f);
    rig.run (rig.samples (200), tone);
    rig.engine.reset (rig.sink(), true);
    // Five times as long as the first note was given to start, so its absence is the panic's
    // doing, not a lack of analyses.
    rig.run (rig.samples (1000), tone);
    EXPECT_EQ (noteNumbersOn(), std::vector<int> { 45 }) << "the string still ringing after the panic must not play";

    rig.runSilence (rig.samples (150));
    rig.run (rig.samples (200), tone);
    EXPECT_EQ (noteNumbersOn(), (std::vector<int> { 45, 45 })) << "after quiet the guitar should play again";
}

} // namespace
} // namespace quillon::test
