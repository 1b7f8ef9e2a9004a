// The arpeggiator: root, fifth, octave, fifth at the tempo, each note
// sounding for 78 % of its step.

#include "EngineTestSupport.h"

namespace quillon::test
{
namespace
{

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
    rig.runSilence (6 * 12000 + 100);

    const auto ons = rig.eventsOfType (Event::noteOn);
    const auto offs = rig.eventsOfType (Event::noteOff);
    ASSERT_EQ (ons.size(), 7u);
    ASSERT_EQ (offs.size(), 6u);

    const int pattern[] { 60, 67, 72, 67, 60, 67, 72 };

    for (size_t i = 0; i < ons.size(); ++i)
        EXPECT_EQ (ons[i].event, noteOn (pattern[i], 100)) << "step " << i;

    EXPECT_NEAR (ons[1].sample - ons[0].sample, 12000, 1) << "the first step counts from the key's own sample";

    for (size_t i = 1; i + 1 < ons.size(); ++i)
    {
        EXPECT_EQ (ons[i + 1].sample - ons[i].sample, 12000) << "step " << i << " should last an eighth at 120 BPM";
        EXPECT_EQ (offs[i].sample - ons[i].sample, 9361)
            << "step " << i << " should end when its count passes 78 % of 12,000";
    }
}

TEST_F (EngineArpeggio, StartsEachStepWithoutGlideAndReleasesInTheGap)
{
    rig.controls.glideMs = 300.0f;
    rig.pressKey (60, 100);
    size_t seen = 0;
    float envelopeAtGap = -1.0f;

    for (int n = 0; n < 4 * 12000 - 100; ++n)
    {
        rig.noteSteps (0.0f);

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

    for (size_t i = 2; i < ons.size(); ++i)
        EXPECT_NEAR (ons[i].sample - ons[1].sample, (double) (i - 1) * stepSamples, 1.0)
            << "division " << division << " at " << bpm << " BPM and " << rate << " Hz, step " << i;
}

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
