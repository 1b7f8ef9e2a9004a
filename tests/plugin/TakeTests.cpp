/*
 * Checks recording into a take through the whole processor, with notes played from MIDI input.
 * Parameters and request flags are set between blocks, and the tests then compare the take's
 * entries, clock and tempo with the events the host received. Expected counts rest on one pattern:
 * the first note gives two events, a bend and a note-on, and each later one gives four, as it also
 * ends the note before it.
 */
#include "ProcessorRig.h"

namespace
{
using namespace rig;
using P = QuillonProcessor;

// Plays one MIDI-input note per block: each block sends a bend and a note-on,
// and ends the previous note with a note-off and a bend.
void playNotes (ProcessorRig& rig, int blocks, int blockSize = 512, int offset = 0)
{
    // Keys run from 40 to 79 and then repeat. Each call starts again at 40, while a note held from
    // an earlier call is still ended first.
    for (int block = 0; block < blocks; ++block)
        rig.block (blockSize, { keyDown (offset, 40 + block % 40, 100) });
}

class TakeTest : public ProcessorTest
{
protected:
    void SetUp() override { rig.set (P::source, 1.0f); }

    int takeCount() const { return rig.processor->takeCount(); }
    quillon::Engine::Event takeEvent (int index) const { return rig.processor->take.entry (index).event; }
    double takeSeconds (int index) const { return rig.processor->take.entry (index).seconds; }
};

TEST_F (TakeTest, RecordsOnlyWhileRecordIsOnAndAlwaysSendsToTheHost)
{
    playNotes (rig, 2);
    EXPECT_EQ (takeCount(), 0) << "recorded with record off";
    // The first note sends 2 events and the second 4, which makes 6 although none is recorded. Key
    // 41 is left sounding, so the recorded block below opens with its note-off.
    EXPECT_EQ (rig.events.size(), 6u);

    rig.set (P::record, 1.0f);
    playNotes (rig, 1);
    ASSERT_EQ (takeCount(), 4);
    EXPECT_EQ (takeEvent (0), noteOff (41));
    EXPECT_EQ (takeEvent (1), bend (8192));
    EXPECT_EQ (takeEvent (2), bend (8192));
    EXPECT_EQ (takeEvent (3), noteOn (40, 100));
}

TEST_F (TakeTest, WithMidiOutputOffNothingIsSentOrRecorded)
{
    rig.set (P::midiOut, 0.0f);
    rig.set (P::record, 1.0f);
    playNotes (rig, 4);
    EXPECT_TRUE (rig.events.empty());
    EXPECT_EQ (takeCount(), 0);
}

TEST_F (TakeTest, EventTimesCountRecordedSecondsPlusTheOffset)
{
    rig.set (P::record, 1.0f);
    // 192 blocks of 500 samples make exactly 96000, so the clock can be checked without a rounding
    // allowance for a part block.
    rig.run (96000, 500); // exactly 2 s of recorded time
    EXPECT_NEAR (rig.processor->take.clock(), 2.0, 1e-12);

    playNotes (rig, 1, 512, 256);
    ASSERT_EQ (takeCount(), 2);
    EXPECT_NEAR (takeSeconds (0), 2.0 + 256.0 / 48000.0, 1e-12);
}

TEST_F (TakeTest, APausedTakeResumesWithoutAGap)
{
    rig.set (P::record, 1.0f);
    rig.run (3 * 512);
    rig.set (P::record, 0.0f);
    rig.run (10 * 512);
    rig.set (P::record, 1.0f);
    playNotes (rig, 1, 512, 100);

    ASSERT_EQ (takeCount(), 2);
    // The three recorded blocks last 1536 / 48000 = 0.032 s. The ten unrecorded ones add nothing,
    // so the note at offset 100 lies about 0.0341 s into the take.
    EXPECT_DOUBLE_EQ (takeSeconds (0), 0.032 + 100.0 / 48000.0);
}

TEST_F (TakeTest, ClearingWhileRecordingRestartsAtZeroWithTheTempoItBeganWith)
{
    rig.set (P::tempo, 90.0f);
    rig.set (P::record, 1.0f);
    playNotes (rig, 3);

    rig.set (P::tempo, 150.0f);
    // The clear is carried out before the block's own events are added. The four events of this
    // block are therefore all that the take holds, the first at sample 10 of the new clock.
    rig.processor->clearTakeRequest.store (true);
    playNotes (rig, 1, 512, 10);

    EXPECT_EQ (takeCount(), 4);
    EXPECT_DOUBLE_EQ (takeSeconds (0), 10.0 / 48000.0);
    EXPECT_DOUBLE_EQ (rig.processor->take.tempo(), 90.0);
}

TEST_F (TakeTest, ClearingWhileStoppedLetsTheNextTakeCaptureTheCurrentTempo)
{
    rig.set (P::tempo, 90.0f);
    rig.set (P::record, 1.0f);
    playNotes (rig, 2);
    rig.set (P::record, 0.0f);
    rig.block (512);

    rig.processor->clearTakeRequest.store (true);
    // This block carries out the clear with record off, which ends the old take. The tempo set
    // afterwards is the one the next take picks up.
    rig.block (512);
    EXPECT_EQ (takeCount(), 0);
    EXPECT_DOUBLE_EQ (rig.processor->take.clock(), 0.0);

    rig.set (P::tempo, 140.0f);
    rig.set (P::record, 1.0f);
    rig.block (512);
    EXPECT_DOUBLE_EQ (rig.processor->take.tempo(), 140.0);
}

TEST_F (TakeTest, AFullTakeDropsFurtherEventsButTheHostStillGetsThem)
{
    rig.set (P::record, 1.0f);
    rig.block (512, { keyDown (0, 40, 100) }); // 2 events
    for (int block = 0; takeCount() < P::maxTakeEvents - 2; ++block)
    {
        std::vector<IncomingMidi> flood;
        // Each key adds four events, so the flood stops growing once another four would pass
        // maxTakeEvents - 2. With 6 places left to that mark, one key is sent.
        for (int i = 0; i < 100 && takeCount() + 4 * (i + 1) <= P::maxTakeEvents - 2; ++i)
            flood.push_back (keyDown (i, 41 + (block + i) % 2, 100));
        // If the places left were fewer than four, the flood would be empty and the count would
        // never rise. Failing here keeps the loop from running for ever.
        ASSERT_FALSE (flood.empty());
        rig.block (512, flood);
    }
    ASSERT_EQ (takeCount(), P::maxTakeEvents - 2);
    EXPECT_FALSE (rig.processor->takeFull());

    rig.block (512, { keyDown (5, 70, 100) }); // four more: the last two have no room
    EXPECT_EQ (takeCount(), P::maxTakeEvents);
    EXPECT_TRUE (rig.processor->takeFull());
    ASSERT_EQ (rig.lastBlockEvents.size(), 4u) << "the host must get every event";
    EXPECT_EQ (rig.lastBlockEvents[3].event, noteOn (70, 100));
    // The block sends a note-off, a bend, another bend and a note-on. The first two fill the last
    // places, so the take must end with a bend and not with the note-on for key 70.
    EXPECT_EQ (takeEvent (P::maxTakeEvents - 1), bend (8192)) << "the take kept the wrong events";

    rig.processor->clearTakeRequest.store (true);
    rig.block (512);
    EXPECT_EQ (takeCount(), 0);
    EXPECT_FALSE (rig.processor->takeFull()) << "a clear ends the full state";
    rig.block (512, { keyUp (0, 70) });
}

} // namespace
