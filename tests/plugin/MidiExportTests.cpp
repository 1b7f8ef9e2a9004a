/*
 * Checks the MIDI file written from a recorded take by exporting it and reading it back with
 * juce::MidiFile. The fixture prepares the take and a temporary directory, records entries between
 * a block that starts recording and one that stops it, exports, and turns the file into a list of
 * events with ticks. Such a file holds the tempo first, then the entries, then note-offs for notes
 * still sounding and a centred bend on each of the 16 channels. The failure cases check the error
 * text as well as the result, and the last test records through a real processor instead of
 * filling the take by hand.
 */
#include "EngineTestSupport.h"
#include "ProcessorRig.h"
#include "Take.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using quillon::Engine;
using quillon::test::bend;
using quillon::test::controller;
using quillon::test::noteOff;
using quillon::test::noteOn;
using Event = Engine::Event;

// Time is counted from the start of the take. Entries are added in list order even if their times
// run backwards, which one test relies on.
struct TimedEntry
{
    double seconds;
    Event event;
};

// One channel message or tempo of the file, at its tick.
struct FileEvent
{
    // Counted from the start of the track at 960 ticks per quarter note, not from the event
    // before.
    double tick;
    juce::MidiMessage message;
};

class MidiExportTest : public ::testing::Test
{
protected:
    // Records the entries in one block, as the audio thread would. The take's
    // clock is 0 and the rate 48 kHz, so an entry's offset is its time.
    void recordTake (const std::vector<TimedEntry>& entries, double bpm = 120.0)
    {
        // Starts the recording; the later call with false stops it. An entry at 0.5 s is added at
        // offset 24,000.
        take.beginBlock (true, bpm);
        for (const auto& entry : entries)
            take.add (entry.event, juce::roundToInt (entry.seconds * rate));
        take.beginBlock (false, bpm);
        // The count must match exactly, so no entry was dropped and stopping added none. A failure
        // here leaves only this helper, and the calling test runs on.
        ASSERT_EQ (take.count(), (int) entries.size());
    }

    bool exportTo (const juce::File& file)
    {
        // Text left from before shows whether an export sets the error itself: success must empty
        // it and failure must replace it.
        error = "stale text";
        return take.writeMidi (file, error);
    }

    // Reads the file back as written: no note-offs are made up, and the
    // end-of-track marker is left out.
    std::vector<FileEvent> readBack()
    {
        juce::FileInputStream stream (target);
        // These checks are not fatal ones, because a fatal GoogleTest assertion can't be used in a
        // function that returns a value.
        EXPECT_TRUE (stream.openedOk());
        int format = -1;
        EXPECT_TRUE (midiFile.readFrom (stream, false, &format)) << "the written file is not a MIDI file";
        EXPECT_EQ (format, 1) << "not a format 1 file";
        EXPECT_EQ (midiFile.getTimeFormat(), 960) << "not 960 ticks per quarter note";
        EXPECT_EQ (midiFile.getNumTracks(), 1);

        std::vector<FileEvent> events;
        if (const auto* track = midiFile.getTrack (0))
            for (const auto* holder : *track)
                if (! holder->message.isEndOfTrackMetaEvent())
                    events.push_back ({ holder->message.getTimeStamp(), holder->message });
        return events;
    }

    static constexpr double rate = 48000.0;
    Take take;
    // Supplies a unique path, which SetUp turns into a directory. It must be declared before
    // target, whose initialiser uses it.
    juce::TemporaryFile folder;
    juce::File target = folder.getFile().getChildFile ("take.mid");
    juce::String error;
    juce::MidiFile midiFile;

    void SetUp() override
    {
        take.prepare (rate);
        ASSERT_TRUE (folder.getFile().createDirectory());
    }
    void TearDown() override { folder.getFile().deleteRecursively(); }
};

struct TempoCase
{
    double bpm;
    int microsecondsPerQuarter;
    double seconds;
    double tick;
};

class MidiExportTempoTest : public MidiExportTest, public ::testing::WithParamInterface<TempoCase>
{
};

TEST_P (MidiExportTempoTest, WritesTheTakesTempoAndPlacesEventsAtItsTicks)
{
    const auto c = GetParam();
    recordTake ({ { c.seconds, noteOn (60, 100) }, { 2.0 * c.seconds, noteOff (60) } }, c.bpm);

    ASSERT_TRUE (exportTo (target)) << error;
    EXPECT_TRUE (error.isEmpty()) << "success left the error text " << error;

    const auto events = readBack();
    // At least three, because the closing bends follow the tempo and the two notes.
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events[0].tick, 0.0);
    ASSERT_TRUE (events[0].message.isTempoMetaEvent()) << "the file does not begin with its tempo";
    EXPECT_NEAR (events[0].message.getTempoSecondsPerQuarterNote() * 1.0e6, c.microsecondsPerQuarter, 1.0e-3);
    EXPECT_TRUE (events[1].message.isNoteOn());
    EXPECT_NEAR (events[1].tick, c.tick, 1.0e-6) << "note-on at the wrong tick";
    EXPECT_TRUE (events[2].message.isNoteOff());
    EXPECT_NEAR (events[2].tick, 2.0 * c.tick, 1.0e-6) << "note-off at the wrong tick";
}

INSTANTIATE_TEST_SUITE_P (Tempos,
                          MidiExportTempoTest,
                          ::testing::Values (TempoCase { 120.0, 500000, 0.5, 960.0 },
                                             TempoCase { 90.0, 666666, 1.0, 1440.0 }));

// The first two entries share a time, and the bend must stay ahead of the note-on. The tempo takes
// index 0, so the five entries are found at 1 to 5.
TEST_F (MidiExportTest, WritesEachEventKindOnItsChannel)
{
    recordTake ({ { 0.1, bend (8192, 2) }, { 0.1, noteOn (64, 90, 2) }, { 0.2, bend (9000, 2) },
                  { 0.3, controller (101, 0, 2) }, { 0.4, noteOff (64, 2) } });
    ASSERT_TRUE (exportTo (target)) << error;

    const auto events = readBack();
    ASSERT_GE (events.size(), 6u);
    const auto& m = events;
    EXPECT_TRUE (m[1].message.isPitchWheel() && m[1].message.getPitchWheelValue() == 8192);
    EXPECT_TRUE (m[2].message.isNoteOn() && m[2].message.getNoteNumber() == 64 && m[2].message.getVelocity() == 90);
    EXPECT_TRUE (m[3].message.isPitchWheel() && m[3].message.getPitchWheelValue() == 9000);
    EXPECT_TRUE (m[4].message.isController() && m[4].message.getControllerNumber() == 101);
    EXPECT_TRUE (m[5].message.isNoteOff() && m[5].message.getNoteNumber() == 64);
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ (m[i].message.getChannel(), 2) << "event " << i << " left its channel";
}

TEST_F (MidiExportTest, EndsASoundingNoteOneTickAfterTheLastEventThenCentresEveryChannel)
{
    recordTake ({ { 0.5, noteOn (64, 100, 3) }, { 0.75, bend (9000, 3) } });
    ASSERT_TRUE (exportTo (target)) << error;

    const auto events = readBack();
    // At 120 BPM a second holds two quarter notes, so the last entry at 0.75 s lies at tick 1,440.
    // The note-off is then due at 1,441 and the bends at 1,442.
    const double last = 0.75 * 960.0 * 2.0;
    // One tempo, two entries, one added note-off and sixteen bends.
    ASSERT_EQ (events.size(), 1u + 2u + 1u + 16u);
    EXPECT_TRUE (events[3].message.isNoteOff()) << "the sounding note was not ended";
    EXPECT_EQ (events[3].message.getNoteNumber(), 64);
    EXPECT_EQ (events[3].message.getChannel(), 3);
    EXPECT_NEAR (events[3].tick, last + 1.0, 1.0e-6);

    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto& e = events[3 + (size_t) channel];
        EXPECT_TRUE (e.message.isPitchWheel() && e.message.getPitchWheelValue() == 8192) << "channel " << channel;
        EXPECT_EQ (e.message.getChannel(), channel) << "the centred bends are out of channel order";
        EXPECT_NEAR (e.tick, last + 2.0, 1.0e-6);
    }
}

// The bends come two ticks after the last entry even when no note-off is needed in between: that
// entry is at tick 960 and the bends at 962.
TEST_F (MidiExportTest, ATakeWithoutNotesStillEndsWithSixteenCentredBends)
{
    recordTake ({ { 0.25, controller (7, 100) }, { 0.5, bend (4000) } });
    ASSERT_TRUE (exportTo (target)) << error;

    const auto events = readBack();
    ASSERT_EQ (events.size(), 1u + 2u + 16u);
    for (size_t i = 3; i < events.size(); ++i)
    {
        EXPECT_TRUE (events[i].message.isPitchWheel()) << "event " << i << " is no centring bend";
        EXPECT_EQ (events[i].message.getPitchWheelValue(), 8192);
        EXPECT_NEAR (events[i].tick, 960.0 + 2.0, 1.0e-6);
    }
}

// The second entry alone would fall on tick 480, before the first at 960. A MIDI file stores the
// distance from event to event, which can't be negative, so the later entry is moved up to 960.
TEST_F (MidiExportTest, AnEntryEarlierThanItsPredecessorKeepsThePredecessorsTick)
{
    recordTake ({ { 0.5, noteOn (60, 100) }, { 0.25, noteOff (60) } });
    ASSERT_TRUE (exportTo (target)) << error;

    // At one tick the reader puts the note-off first, so look it up.
    const auto events = readBack();
    const auto noteOffEvent = std::find_if (events.begin(), events.end(), [] (const FileEvent& e) { return e.message.isNoteOff(); });
    ASSERT_NE (noteOffEvent, events.end());
    EXPECT_NEAR (noteOffEvent->tick, 960.0, 1.0e-6) << "time ran backwards in the file";
}

TEST_F (MidiExportTest, ReplacesALongerExistingFileWhole)
{
    recordTake ({ { 0.5, noteOn (60, 100) }, { 1.0, noteOff (60) } });
    ASSERT_TRUE (exportTo (target)) << error;
    const auto freshSize = target.getSize();

    // 100,000 bytes are far more than this small take needs, so anything left of the old file
    // would show in the size.
    juce::MemoryBlock junk (100000, true);
    ASSERT_TRUE (target.replaceWithData (junk.getData(), junk.getSize()));
    ASSERT_TRUE (exportTo (target)) << error;

    EXPECT_EQ (target.getSize(), freshSize) << "old bytes were left behind the new file";
    EXPECT_EQ (readBack().size(), 1u + 2u + 16u);
}

TEST_F (MidiExportTest, AnEmptyTakeIsRefusedAndNoFileIsMade)
{
    EXPECT_FALSE (exportTo (target));
    EXPECT_EQ (error, "Record a MIDI take first.");
    EXPECT_FALSE (target.exists());
}

// A directory already stands at the target path, so it can't be opened as a file for writing.
TEST_F (MidiExportTest, AFileThatCannotBeOpenedIsReported)
{
    recordTake ({ { 0.5, noteOn (60, 100) } });
    ASSERT_TRUE (target.createDirectory());

    EXPECT_FALSE (exportTo (target));
    EXPECT_EQ (error, "Could not open MIDI export file.");
}

// The writer buffers, so a full disk shows only when the data is flushed;
// that must not count as a success.
TEST_F (MidiExportTest, AFullDiskIsReportedAsAWriteFailure)
{
    // This Linux device can be opened, but writes to it fail for lack of space, so the test
    // reaches the write error and not the opening one.
    const juce::File full ("/dev/full");
    if (! full.exists())
        GTEST_SKIP() << "no /dev/full on this system";

    recordTake ({ { 0.5, noteOn (60, 100) } });
    EXPECT_FALSE (exportTo (full));
    EXPECT_EQ (error, "Could not write MIDI file.");
}

// The closing events belong to the file alone. If the export added them to the take, the count
// would no longer be 2.
TEST_F (MidiExportTest, ExportingLeavesTheTakeToBeExportedAgain)
{
    recordTake ({ { 0.5, noteOn (60, 100) }, { 1.0, noteOff (60) } });
    ASSERT_TRUE (exportTo (target)) << error;
    EXPECT_EQ (take.count(), 2);
    ASSERT_TRUE (exportTo (folder.getFile().getChildFile ("again.mid"))) << error;
}
struct SoundingAtTheEnd
{
    const char* what;
    // Must run exactly 300 blocks of 480 samples, as the test switches recording off right after
    // it and expects the take to last 144,000 samples, or 3 s.
    std::function<void (rig::ProcessorRig&)> play;
    double noteOnSeconds; // where the file's one note begins, within the tracker's 50 ms
};

// A note still sounding when recording stops lasts until then in the file:
// recorded through real blocks for 3 s at 120 BPM (1,920 ticks a second), then
// recording is switched off and the processor runs on.
TEST_F (MidiExportTest, ANoteStillSoundingWhenRecordingStopsEndsWhereItStopped)
{
    constexpr double takeSeconds = 3.0;
    constexpr int blockSize = 480; // 300 blocks make the take
    constexpr double ticksPerSecond = 1920.0;

    const SoundingAtTheEnd cases[] = {
        { "a key held for the take's last 2 s",
          [] (rig::ProcessorRig& r)
          {
              r.set (QuillonProcessor::source, 1.0f);
              // Block 100 begins at sample 48,000, so the key goes down at 1.0 s and is never
              // released.
              for (int block = 0; block < 300; ++block)
                  r.block (blockSize, block == 100 ? std::vector { rig::keyDown (0, 60, 100) } : std::vector<rig::IncomingMidi> {});
          },
          1.0 },
        { "a guitar note latched by hold, the whole take",
          [] (rig::ProcessorRig& r)
          {
              r.set (QuillonProcessor::hold, 1.0f);
              // The tone lasts 14,400 samples, or 0.3 s. After that only hold keeps the note
              // sounding to the end of the take.
              r.input = [] (juce::int64 n, int)
              { return n < 14400 ? 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * (double) n / 48000.0) : 0.0f; };
              for (int block = 0; block < 300; ++block)
                  r.block (blockSize);
          },
          0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig::ProcessorRig r;
        r.prepare (48000.0, blockSize);
        r.set (QuillonProcessor::tempo, 120.0f);
        r.set (QuillonProcessor::record, 1.0f);
        c.play (r);
        // Takes effect in the first of the 50 blocks below, which begins at 3 s. The note sounds
        // on through that half second, and none of it may lengthen the note in the file.
        r.set (QuillonProcessor::record, 0.0f);
        for (int block = 0; block < 50; ++block)
            r.block (blockSize);

        error = "stale text";
        ASSERT_TRUE (r.processor->exportMidi (target, error)) << error;
        const auto events = readBack();

        std::vector<FileEvent> notes, bends;
        for (const auto& e : events)
        {
            if (e.message.isNoteOnOrOff())
                notes.push_back (e);
            if (e.message.isPitchWheel())
                bends.push_back (e);
        }

        ASSERT_EQ (notes.size(), 2u) << "the take holds more than its one note";
        EXPECT_TRUE (notes[0].message.isNoteOn());
        // The tracker needs some time to find a guitar note, so the start may be off by 50 ms,
        // which is 96 ticks.
        EXPECT_NEAR (notes[0].tick, c.noteOnSeconds * ticksPerSecond, 0.05 * ticksPerSecond) << "the note began elsewhere";
        EXPECT_TRUE (notes[1].message.isNoteOff());
        // The end has no such leeway: 3 s * 1,920 is tick 5,760, and the closing bends follow at
        // 5,761.
        EXPECT_NEAR (notes[1].tick, takeSeconds * ticksPerSecond, 1.0e-6) << "the note did not last until recording stopped";

        ASSERT_GE (bends.size(), 16u);
        // Only the last sixteen are checked, since bends recorded with the note itself may come
        // before them.
        for (auto e = bends.end() - 16; e != bends.end(); ++e)
            EXPECT_NEAR (e->tick, takeSeconds * ticksPerSecond + 1.0, 1.0e-6) << "a closing bend is not one tick after the note's end";
    }
}
} // namespace
