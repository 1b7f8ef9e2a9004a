/*
 * Checks the transcription made from the guitar recorded along with a take. Plucked phrases are
 * synthesised on the string model, fed through a processor rig in whole blocks, exported as a MIDI
 * file and read back as notes with their seconds. The fixture shares one rig and one temporary
 * folder within a test, and the stretches it plays follow each other on the rig's running sample
 * count. Recording is switched before the blocks it applies to, and the waiting audio is analysed
 * between blocks. The last test sets two processors side by side, one capturing and one not, and
 * compares what they put out.
 */
#include "AllocationCounter.h"
#include "MidiFileNotes.h"
#include "Phrase.h"
#include "ProcessorRig.h"

#include <gtest/gtest.h>

namespace
{
using P = QuillonProcessor;

constexpr int blockSize = 512;

// The plucks of a phrase description, played on the string model, padded
// with silence to whole blocks so the take's clock runs exactly as long.
std::vector<float> played (const juce::String& plucks, double rate)
{
    // A phrase that does not parse fails the test with the parser's message, but the function
    // carries on, since a function that returns a value cannot use a fatal assertion.
    fretlark::pluck::Phrase phrase;
    juce::String error;
    const bool parsed = fretlark::pluck::parsePhrase (plucks, phrase, error);
    EXPECT_TRUE (parsed) << error;
    const auto audio = fretlark::pluck::playPhrase (phrase, rate);
    std::vector<float> samples (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
    // Rounds the length up to a multiple of blockSize: 100000 samples become (100000 + 511) / 512
    // = 196 blocks, or 100352 samples. A length that is already whole stays as it is.
    samples.resize ((samples.size() + blockSize - 1) / blockSize * blockSize, 0.0f);
    return samples;
}

using fretlark::test::FileNote;
using fretlark::test::noteOnsIn;

// Lists the notes for a failure message, one per line, so that a wrong count shows which notes
// were found and when.
std::string described (const std::vector<FileNote>& notes)
{
    std::string text;
    for (const auto& note : notes)
        text += juce::MidiMessage::getMidiNoteName (note.note, true, true, 4).toStdString() + " at "
                + juce::String (note.seconds, 3).toStdString() + " s\n";
    return text;
}

// What one export attempt gave. The notes are read back when the file was written, so a refused
// export leaves them empty.
struct Exported
{
    bool written = false;
    juce::String error, notice;
    std::vector<FileNote> notes;
};

class TakeCaptureTest : public ::testing::Test
{
protected:
    // Plays a stretch of guitar, with recording on or off, and lets the
    // analysis catch up every few seconds as a host's real time would.
    void play (const std::vector<float>& samples, bool recording)
    {
        ASSERT_EQ (samples.size() % blockSize, 0u) << "a stretch of whole blocks keeps the take's clock exact";
        rig.set (P::record, recording ? 1.0f : 0.0f);
        // The rig asks by its running sample number, which goes on from stretch to stretch. Taking
        // off the number at which this stretch began turns it into an index into samples.
        rig.input = [&samples, start = rig.now] (juce::int64 sample, int)
        { return samples[(size_t) (sample - start)]; };
        for (size_t done = 0; done < samples.size(); done += blockSize)
        {
            rig.block (blockSize);
            // True in the first block of every two seconds of audio. At 48000 Hz that is at done =
            // 0 and then at 96256, the first multiple of 512 past 96000, which leaves 256.
            if (done % (size_t) (2 * rig.sampleRate) < blockSize)
                rig.processor->takeCapture.analyseWaiting();
        }
        // The input function refers to the caller's samples, which are often a temporary, so it
        // must not outlive this call.
        rig.input = nullptr;
    }

    // The request is a flag that the next block acts on, hence the block played here. With record
    // on, that block would already count towards the new take.
    void clearTake()
    {
        rig.processor->clearTakeRequest.store (true);
        rig.block (blockSize);
    }

    // Runs the transcribed export into the test's folder. Error and notice are kept for the caller
    // to check, and a second export in the same test uses the same file name.
    Exported exported()
    {
        Exported result;
        const auto file = folder.getChildFile ("transcribed.mid");
        result.written = rig.processor->exportTranscribedMidi (file, result.error, result.notice);
        if (result.written)
        {
            result.notes = noteOnsIn (file);
            EXPECT_EQ (fretlark::test::tempoOf (file), 120.0) << "the transcribed file is not at the take's tempo";
        }
        return result;
    }

    void TearDown() override { folder.deleteRecursively(); }

    rig::ProcessorRig rig;
    // createTempFile only picks an unused name. SetUp makes the directory under it, and TearDown
    // removes it with whatever the test exported.
    juce::File folder = juce::File::createTempFile ("capture");

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
};

const juce::String lowLine = "0.05 E2 0.40 0.8\n0.55 A2 0.40 0.7\n1.05 D3 0.40 0.8\n";
const juce::String highLine = "0.05 G3 0.40 0.8\n0.55 B3 0.40 0.7\n1.05 E4 0.40 0.8\n";
// C4 and F3 are keys 60 and 53, which neither of the other lines plays, so a note leaking in from
// the unrecorded stretch cannot pass for an expected one.
const juce::String otherLine = "0.05 C4 0.40 0.8\n0.55 F3 0.40 0.7\n";

// One way of getting from the first recorded line to the second. The steps run in the order paused
// line, clear, new rate, and each can be left out.
struct StretchCase
{
    const char* name;
    bool pausedBetween; // the middle line played with recording off
    bool clearedBetween; // the take cleared after the first line
    // The rig is prepared again only for a rate below 48000, so a new case must not go above that,
    // or the line would be synthesised at a rate the rig does not run at.
    double secondRate; // the device's rate for the second line
};

class CapturedStretches : public TakeCaptureTest, public ::testing::WithParamInterface<StretchCase>
{
};

// The notes of each recorded stretch come out at their picks on the take's
// clock: a pause or a new rate continues it, a clear starts it again, and
// what was played while not recording is not there.
TEST_P (CapturedStretches, LineUpWithTheTakesClock)
{
    const auto& stretchCase = GetParam();
    const auto first = played (lowLine, 48000.0);
    play (first, true);

    if (stretchCase.pausedBetween)
        play (played (otherLine, 48000.0), false);
    if (stretchCase.clearedBetween)
    {
        // Recording goes off before the clear because the clearing block would otherwise put 512 /
        // 48000 = 10.7 ms at the head of the new take, more than the 10 ms the notes may be out.
        rig.set (P::record, 0.0f);
        clearTake();
    }
    if (stretchCase.secondRate < 48000.0)
        rig.prepare (stretchCase.secondRate, blockSize);
    play (played (highLine, stretchCase.secondRate), true);
    rig.set (P::record, 0.0f);
    rig.block (blockSize);

    // The second line starts where the first one's padded samples end, whether or not a line was
    // played unrecorded between them. The first runs about 2.1 s, so the pick at 0.05 s in the
    // second is expected near 2.15 s. After a clear it is expected at 0.05 s.
    const auto secondStarts = stretchCase.clearedBetween ? 0.0 : (double) first.size() / 48000.0;
    std::vector<std::pair<double, int>> expected;
    if (! stretchCase.clearedBetween)
        expected = { { 0.05, 40 }, { 0.55, 45 }, { 1.05, 50 } };
    // Keys 55, 59 and 64 are the G3, B3 and E4 of highLine, with the start times written there. A
    // change to the phrase has to be made here too.
    for (const auto& [start, key] : { std::pair{ 0.05, 55 }, std::pair{ 0.55, 59 }, std::pair{ 1.05, 64 } })
        expected.push_back ({ secondStarts + start, key });

    const auto result = exported();
    ASSERT_TRUE (result.written) << result.error;
    EXPECT_TRUE (result.notice.isEmpty()) << result.notice;
    ASSERT_EQ (result.notes.size(), expected.size()) << described (result.notes);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (result.notes[i].note, expected[i].second) << described (result.notes);
        EXPECT_NEAR (result.notes[i].seconds, expected[i].first, 0.010) << "note " << i << "\n" << described (result.notes);
    }

    // The take's own notes, found live, come a little after the same picks.
    const auto takeFile = folder.getChildFile ("take.mid");
    juce::String error;
    ASSERT_TRUE (rig.processor->exportMidi (takeFile, error)) << error;
    const auto live = noteOnsIn (takeFile);
    ASSERT_EQ (live.size(), expected.size()) << described (live);
    for (size_t i = 0; i < live.size(); ++i)
    {
        EXPECT_EQ (live[i].note, result.notes[i].note);
        // The live note must be strictly later than the transcribed one, yet by less than 120 ms.
        EXPECT_GT (live[i].seconds, result.notes[i].seconds);
        EXPECT_LT (live[i].seconds, result.notes[i].seconds + 0.120);
    }
}

// The name of each case becomes part of its test's name, so it must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P (RecordPauseClearAndRate,
                          CapturedStretches,
                          ::testing::Values (StretchCase { "OneStretchAfterAnother", false, false, 48000.0 },
                                             StretchCase { "AfterAPause", true, false, 48000.0 },
                                             StretchCase { "AfterAClear", true, true, 48000.0 },
                                             StretchCase { "AfterARateChange", false, false, 44100.0 }),
                          [] (const ::testing::TestParamInfo<StretchCase>& stretch) { return std::string (stretch.param.name); });

TEST_F (TakeCaptureTest, AFullCaptureEndsTheNotesWhereItStopsAndTheExportSaysSo)
{
    rig.processor->takeCapture.setCapacity (1.0);
    play (played (lowLine, 48000.0), true);

    const auto result = exported();
    ASSERT_TRUE (result.written) << result.error;
    EXPECT_EQ (result.notice,
               "The take runs 2.1 s, longer than the 1.0 s the transcription can hold: its notes end 1.0 s into the take.");
    ASSERT_EQ (result.notes.size(), 2u) << described (result.notes);
    EXPECT_EQ (result.notes[1].note, 45);
}

TEST_F (TakeCaptureTest, AnAnalysisThatFellBehindEndsTheNotesThereAndTheExportSaysSo)
{
    const auto line = played (lowLine, 48000.0);
    // 40 blocks are 20480 samples, or 0.43 s, which the notice rounds to 0.4 s. They hold the pick
    // at 0.05 s but end before the one at 0.55 s, so a single note is left. Analysing right away
    // makes this the point up to which the analysis has kept pace.
    play (std::vector<float> (line.begin(), line.begin() + 40 * blockSize), true);
    rig.processor->takeCapture.analyseWaiting();

    // A block longer than the ring, as a host running far ahead of the
    // analysis would leave it; nothing after it is kept either.
    rig.input = [&line] (juce::int64 sample, int) { return line[(size_t) sample % line.size()]; };
    rig.block (12 * 48000);
    rig.block (blockSize);

    const auto result = exported();
    ASSERT_TRUE (result.written) << result.error;
    EXPECT_EQ (result.notice,
               "The analysis fell behind the audio 0.4 s into the take (the host ran it faster than it could "
               "follow), so the transcribed notes end there.");
    ASSERT_EQ (result.notes.size(), 1u) << described (result.notes);
    EXPECT_EQ (result.notes[0].note, 40);
}

// Goes through three states: nothing recorded, a recorded take of about 1.07 s of silence, and a
// cleared take. The silent one has its own message, and clearing must bring back the first.
TEST_F (TakeCaptureTest, AnExportWithoutNotesIsRefusedWithItsReason)
{
    auto result = exported();
    EXPECT_FALSE (result.written);
    EXPECT_EQ (result.error, "Record a take first: the transcription reads the guitar recorded with it.");

    play (std::vector<float> ((size_t) (100 * blockSize), 0.0f), true);
    result = exported();
    EXPECT_FALSE (result.written);
    EXPECT_EQ (result.error, "The transcription found no notes in the recorded guitar.");

    rig.set (P::record, 0.0f);
    clearTake();
    result = exported();
    EXPECT_EQ (result.error, "Record a take first: the transcription reads the guitar recorded with it.");
    EXPECT_FALSE (folder.getChildFile ("transcribed.mid").exists());
}

// The capture only watches: the audio, the live MIDI and the take come out
// as they do without it, and the audio thread allocates nothing for it.
TEST (TakeCapture, LeavesTheAudioAndTheTakeAsTheyAreAndAllocatesNothing)
{
    // Both hosts are set up alike except for the capture switch, so a difference in their output
    // can be put down to the capture.
    struct Host
    {
        explicit Host (bool capture)
        {
            processor->takeCapture.setEnabled (capture);
            processor->prepareToPlay (48000.0, blockSize);
            processor->set (P::record, 1.0f);
            processor->set (P::bends, 1.0f);
        }

        std::unique_ptr<QuillonProcessor> processor = std::make_unique<QuillonProcessor>();
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
        std::vector<std::pair<int, std::vector<juce::uint8>>> events;
    };
    Host capturing (true), plain (false);

    const auto guitar = played (lowLine + "1.60 G3 0.6 0.9 bend +2 after 0.2 over 0.2\n", 48000.0);
    long allocations = 0;
    // The guitar is a whole number of blocks long and is played twice. The clear, asked of both
    // hosts at blocks / 2, therefore falls exactly where the second pass begins.
    const auto blocks = 2 * guitar.size() / blockSize;
    for (size_t block = 0; block < blocks; ++block)
    {
        for (auto* host : { &capturing, &plain })
        {
            if (block == blocks / 2)
                host->processor->clearTakeRequest.store (true);
            // processBlock works in place, so each host's buffer is filled afresh before its call.
            for (int n = 0; n < blockSize; ++n)
                for (int channel = 0; channel < 2; ++channel)
                    host->buffer.setSample (channel, n, guitar[(block * blockSize + (size_t) n) % guitar.size()]);
            host->midi.clear();
            // Storage is reserved before counting starts, so that growing the test's own buffer is
            // not charged to the processor.
            host->midi.ensureSize (8192);

            fretlark::test::startCountingAllocations();
            host->processor->processBlock (host->buffer, host->midi);
            const auto counted = fretlark::test::stopCountingAllocations();
            if (host == &capturing)
                allocations += counted;

            // Events are kept as a sample position over the whole run plus their raw bytes, so the
            // final comparison covers timing, order and content.
            for (const auto metadata : host->midi)
                host->events.push_back ({ (int) (block * blockSize) + metadata.samplePosition,
                                         { metadata.data, metadata.data + metadata.numBytes } });
        }
        // Compares the bytes of the samples, with no tolerance for rounding.
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (0,
                       std::memcmp (capturing.buffer.getReadPointer (channel),
                                    plain.buffer.getReadPointer (channel),
                                    blockSize * sizeof (float)))
                << "the audio differs in block " << block;
    }

    EXPECT_EQ (allocations, 0) << "capturing allocated on the audio thread";
    EXPECT_EQ (capturing.events, plain.events) << "the live MIDI differs";
    EXPECT_EQ (capturing.processor->takeCount(), plain.processor->takeCount());
    capturing.processor->takeCapture.analyseWaiting();
    EXPECT_GT (capturing.processor->takeCapture.capturedSeconds(), 1.0) << "nothing was captured, so this tested too little";
}
} // namespace
