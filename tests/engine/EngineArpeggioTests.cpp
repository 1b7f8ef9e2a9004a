// The arpeggiator: root, fifth, octave, fifth at the tempo, each note
// sounding for 78 % of its step.

#include "EngineTestSupport.h"

namespace quillon::test
{
namespace
{

// Runs the engine with the arpeggiator on and checks the recorded events by sample number: which
// notes sound, how long each step lasts and where the gap begins. Most tests press a key, because
// its sample is known exactly; one feeds guitar pitches to bring a note change onto a step
// boundary. The fixture selects keys and arpeggiator, and the division suite builds on it to try
// other rates and tempos. The expected pitch of a note is computed here with A at 440 Hz as note
// 69.
float frequencyOf (int note)
{
    return 440.0f * std::exp2 (((float) note - 69.0f) / 12.0f);
}

class EngineArpeggio : public EngineTest
{
protected:
    void SetUp() override
    {
        rig.controls.source = 1;
        rig.controls.arp = true;
    }
};

TEST_F (EngineArpeggio, PlaysRootFifthOctaveFifthInStepsOf12000Samples)
{
    rig.pressKey (60, 100);
    // Step seven starts 72,000 samples after the key, so the extra 100 catch its note-on but not
    // its note-off; hence seven ons and six offs.
    rig.runSilence (6 * 12000 + 100);

    const auto ons = rig.eventsOfType (Event::noteOn);
    const auto offs = rig.eventsOfType (Event::noteOff);
    ASSERT_EQ (ons.size(), 7u);
    ASSERT_EQ (offs.size(), 6u);

    const int pattern[] { 60, 67, 72, 67, 60, 67, 72 };

    for (size_t i = 0; i < ons.size(); ++i)
        EXPECT_EQ (ons[i].event, noteOn (pattern[i], 100)) << "step " << i;

    for (size_t i = 0; i + 1 < ons.size(); ++i)
    {
        EXPECT_EQ (ons[i + 1].sample - ons[i].sample, 12000)
            << "step " << i << " should last an eighth at 120 BPM, counted from the key's own sample";
        EXPECT_EQ (offs[i].sample - ons[i].sample, 9361)
            << "step " << i << " should end when its count passes 78 % of 12,000";
    }
}

// At 48 kHz and 120 BPM two eighth-note steps are exactly 125 analyses, so a
// guitar note change is often confirmed on the very sample a step is due. The
// change comes first and restarts the pattern: no step note may sound before
// it for a sample or two.
TEST_F (EngineArpeggio, AGuitarNoteChangeDueOnAStepBoundaryStartsOnlyTheNewNote)
{
    rig.controls.source = 0;
    const float level = 4.0f * rig.controls.gateLevel;

    rig.play (2 * rig.hop, level, 45.0f);
    const auto ons = rig.eventsOfType (Event::noteOn);
    ASSERT_EQ (ons.size(), 1u) << "the first note did not start at its second analysis";
    // With a hop of 192 and a first note at sample 383, this is 24,383, and 24,384 is 127 hops.
    // Analyses fall on the last sample of a hop, hence the + 1 below.
    const int boundary = ons[0].sample + 2 * 12000;
    ASSERT_EQ ((boundary + 1) % rig.hop, 0) << "the second step's end is no analysis sample";

    // The new pitch's first analysis comes one hop before the boundary, its
    // confirmation on it.
    rig.play (boundary - rig.hop - rig.now, level, 45.0f);
    rig.play (rig.hop + 100, level, 50.0f);

    const auto lastOn = rig.eventsOfType (Event::noteOn).back();
    EXPECT_EQ (lastOn.sample, boundary) << "the new note did not start at its confirming analysis";
    EXPECT_EQ (lastOn.event, noteOn (50, lastOn.event.value)) << "the new note is not the played root";

    const auto offs = rig.eventsOfType (Event::noteOff);
    const auto allOns = rig.eventsOfType (Event::noteOn);
    // Notes do not overlap, so the nth note-off ends the nth note-on. The last note may still
    // sound, so the shorter list sets the end.
    for (size_t i = 0; i < offs.size() && i < allOns.size(); ++i)
        EXPECT_GT (offs[i].sample - allOns[i].sample, rig.samples (5.0))
            << "note " << allOns[i].event.number << " at sample " << allOns[i].sample << " sounded only "
            << offs[i].sample - allOns[i].sample << " samples";
}

TEST_F (EngineArpeggio, StartsEachStepWithoutGlideAndReleasesInTheGap)
{
    // A long glide, so that a step starting from the previous pitch would be far off its own.
    rig.controls.glideMs = 300.0f;
    rig.pressKey (60, 100);
    size_t seen = 0;
    float envelopeAtGap = -1.0f;

    for (int n = 0; n < 4 * 12000 - 100; ++n)
    {
        rig.noteSteps (0.0f);

        // Checked before this sample's events are read, so the comparison begins one sample after
        // the note-off that stored the level.
        if (rig.engine.playingNote < 0 && envelopeAtGap >= 0.0f)
            EXPECT_LT (rig.engine.envelope, envelopeAtGap) << "the envelope should fall in the gap";

        for (; seen < rig.events.size(); ++seen)
        {
            const Event& e = rig.events[seen].event;

            if (e.type == Event::noteOn)
            {
                EXPECT_FLOAT_EQ (rig.engine.currentHz, frequencyOf (e.number))
                    << "note " << e.number << " should start at its own pitch";
                envelopeAtGap = -1.0f;
            }

            if (e.type == Event::noteOff)
                envelopeAtGap = rig.engine.envelope;
        }

        rig.finishSample();
    }

    EXPECT_EQ (rig.eventsOfType (Event::noteOn).size(), 4u);
}

TEST_F (EngineArpeggio, TransposesTheWholePattern)
{
    rig.controls.transpose = -3;
    rig.pressKey (60, 100);
    rig.runSilence (4 * 12000 - 100);

    std::vector<int> notes;

    for (const auto& on : rig.eventsOfType (Event::noteOn))
        notes.push_back (on.event.number);

    EXPECT_EQ (notes, (std::vector<int> { 57, 64, 69, 64 }));
}

//==============================================================================
struct Division
{
    double rate;
    int division;
    float bpm;
    double stepSamples;
};

class EngineArpeggioDivision : public EngineArpeggio, public ::testing::WithParamInterface<Division>
{
};

TEST_P (EngineArpeggioDivision, StepLengthFollowsDivisionAndLimitedTempo)
{
    const auto [rate, division, bpm, stepSamples] = GetParam();
    rig.prepare (rate);
    rig.controls.rate = division;
    rig.controls.tempoBpm = bpm;
    rig.pressKey (48, 100);
    rig.runSilence ((int) (6 * stepSamples));

    const auto ons = rig.eventsOfType (Event::noteOn);
    ASSERT_GE (ons.size(), 5u);

    // Measured from the second note, with one sample of tolerance for the whole distance: a step
    // of 5512.5 must vary in length, and rounding it up each time would drift.
    for (size_t i = 2; i < ons.size(); ++i)
        EXPECT_NEAR (ons[i].sample - ons[1].sample, (double) (i - 1) * stepSamples, 1.0)
            << "division " << division << " at " << bpm << " BPM and " << rate << " Hz, step " << i;
}

// A step is 60 / bpm × rate samples, halved for each higher division. At 20 BPM a quarter would
// take 144,000, but 96,000 is expected, the length at 30 BPM; at 400 an eighth is expected to last
// 4800, as at 300 BPM.
INSTANTIATE_TEST_SUITE_P (Engine,
                          EngineArpeggioDivision,
                          ::testing::Values (Division { 48000.0, 0, 120.0f, 24000.0 },
                                             Division { 48000.0, 1, 120.0f, 12000.0 },
                                             Division { 48000.0, 2, 120.0f, 6000.0 },
                                             Division { 48000.0, 0, 20.0f, 96000.0 },
                                             Division { 48000.0, 1, 400.0f, 4800.0 },
                                             Division { 44100.0, 2, 120.0f, 5512.5 }));

} // namespace
} // namespace quillon::test
