/*
 * Drives a Take directly, without a processor around it, to pin down its clock, tempo, capacity
 * and export state. Blocks go through beginBlock, add and endBlock in that order, and the clock
 * moves on at the end of a recorded block. The fixture gives each test a new take prepared at
 * 48000 Hz.
 */
#include "EngineTestSupport.h"
#include "RecordedTake.h"

#include <gtest/gtest.h>

namespace
{
using quillon::test::noteOff;
using quillon::test::noteOn;

class TakeRecording : public ::testing::Test
{
protected:
    void SetUp() override { take.prepare (48000.0); }

    // One block of 4800 samples (0.1 s) with an event at its sample 480.
    void block (bool recording, double bpm = 120.0)
    {
        take.beginBlock (recording, bpm);
        if (recording)
            take.add (noteOn (60, 100), 480);
        take.endBlock (recording, 4800);
    }

    Take take;
};

// Two of the four blocks are recorded, so the clock ends at 0.2 s. The second event follows the
// first recorded block directly: 0.1 + 480 / 48000 = 0.11 s.
TEST_F (TakeRecording, ItsClockRunsOnlyWhileRecordingAndEachEventSitsAtItsSample)
{
    block (true);
    block (false);
    block (false);
    block (true);

    EXPECT_NEAR (take.clock(), 0.2, 1e-12) << "the clock ran while recording was off";
    EXPECT_NEAR (take.end(), 0.2, 1e-12);
    ASSERT_EQ (take.count(), 2);
    EXPECT_NEAR (take.entry (0).seconds, 0.01, 1e-12);
    EXPECT_NEAR (take.entry (1).seconds, 0.11, 1e-12) << "a pause left a gap in the take";
    EXPECT_EQ (take.entry (1).event, noteOn (60, 100));
}

TEST_F (TakeRecording, KeepsTheTempoInForceAsItBeganUntilItIsClearedWhileStopped)
{
    block (true, 90.0);
    block (true, 150.0);
    block (false, 150.0);
    block (true, 150.0);
    EXPECT_DOUBLE_EQ (take.tempo(), 90.0) << "a running or resumed take took a later tempo";

    // Cleared while recording, it goes on: it is the same take.
    take.clear();
    block (true, 150.0);
    EXPECT_DOUBLE_EQ (take.tempo(), 90.0);

    // What lets the tempo change is the block that passes with recording off after the clear. The
    // next recorded block then begins a new take at 140.
    take.clear();
    block (false, 140.0);
    block (true, 140.0);
    EXPECT_DOUBLE_EQ (take.tempo(), 140.0) << "a take begun after a clear kept the old tempo";
}

TEST_F (TakeRecording, AClearEmptiesTheTakeAndSetsItsClockBack)
{
    block (true);
    take.clear();
    EXPECT_EQ (take.count(), 0);
    EXPECT_EQ (take.clock(), 0.0);
    EXPECT_EQ (take.end(), 0.0);
}

// Holding maxEvents entries does not yet count as full; the state is set by the first event that
// finds no room. That event is a note-off here, so a note-on in the last place shows it was
// dropped.
TEST_F (TakeRecording, AFullTakeDropsFurtherEventsAndSaysSoUntilCleared)
{
    recordNotes (take, Take::maxEvents);
    EXPECT_FALSE (take.isFull()) << "a take with room for its last event says it is full";

    take.add (noteOff (60), 0);
    EXPECT_TRUE (take.isFull());
    EXPECT_EQ (take.count(), Take::maxEvents);
    EXPECT_EQ (take.entry (Take::maxEvents - 1).event.type, quillon::Engine::Event::noteOn)
        << "the dropped event was kept";

    take.clear();
    EXPECT_FALSE (take.isFull());
}

TEST_F (TakeRecording, NeedsAnExportOnlyWhileItHoldsEventsNoExportWrote)
{
    EXPECT_FALSE (take.needsExport()) << "an empty take";

    recordNotes (take, 3);
    EXPECT_TRUE (take.needsExport());

    take.wasExported (3);
    EXPECT_FALSE (take.needsExport()) << "a take just exported";

    take.add (noteOff (40), 0);
    EXPECT_TRUE (take.needsExport()) << "a take that grew since its export";

    take.clear();
    // The new take has three events, the same number as was exported, so comparing counts alone
    // would take it for exported. Reporting the clear is what keeps the two apart.
    take.wasCleared();
    EXPECT_FALSE (take.needsExport()) << "a cleared take";
    recordNotes (take, 3);
    EXPECT_TRUE (take.needsExport()) << "a fresh take as long as the exported one";
}
} // namespace
