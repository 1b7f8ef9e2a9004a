/*
 * Checks how long the renderer's output is against how much input there really is. Some tests run
 * the tool on files whose headers disagree with their contents, or with different tails, and count
 * the frames it writes; one drives AudioFileInput directly to shorten a file that is already open.
 * Others cover the tail after a MIDI input, what --quiet still prints, and a 20-minute recording
 * whose notes must all come out, within a small tolerance. WAV files are written first and then
 * cut or patched in place, so the header and the data part ways.
 */
#include "RenderTestSupport.h"

#include "AudioFileInput.h"
#include "OutputFiles.h"

#include <gtest/gtest.h>

#include <optional>

namespace fretlark::render::test
{
namespace
{
constexpr double rate = 48000.0;

// Must stay longer than 40000 frames, the most that a test below keeps when it cuts the file.
juce::AudioBuffer<float> twoPlucks() { return pluckedPhrase ("0.05 A2 0.5 0.8\n0.70 E3 0.5 0.7\n", rate); }

// Reads the whole input as the renderer does, in blocks of 1000.
juce::int64 samplesRead (AudioFileInput& input)
{
    juce::AudioBuffer<float> block (input.numChannels(), 1000);
    juce::int64 total = 0;
    // A read that returns fewer than 1000 frames marks the end. For 20500 frames that is 20 full
    // blocks and one of 500; a length that is a multiple of 1000 takes one more read, which
    // returns 0.
    for (int got = 1000; got == 1000;)
        total += got = input.read (block, 1000);
    return total;
}
} // namespace

TEST (InputLength, AFileCutShortRendersToItsRealLengthWithAWarning)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("cut.wav");
    writeWav (file, twoPlucks(), rate);
    const auto keptFrames = 30000;
    // A frame takes 3 bytes in these files, so 90000 bytes stay after the header. The header keeps
    // its old sizes, and both now point past the end. That is to be accepted with a warning,
    // unlike a false data size under a true RIFF size, which the bad input tests expect to be
    // refused.
    truncateFile (file, wavDataStart (file) + keptFrames * 3);

    const auto run = runRenderer (scratch.folder, { "cut.wav", "-o", "out", "--tail", "0" });

    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_NE (run.err.find ("fretlark-render: warning: "), std::string::npos) << run.err;
    EXPECT_NE (run.err.find ("cut.wav ends early"), std::string::npos) << run.err;
    double renderedRate = 0.0;
    EXPECT_EQ (readWav (scratch.file ("out.wav"), renderedRate).getNumSamples(), keptFrames)
        << "the output should be as long as the audio the file really holds";
}

// A file shortened under the renderer's feet cannot be arranged from outside
// the tool in time, so the input is driven directly.
TEST (InputLength, AFileShortenedWhileBeingReadEndsWhereItsDataEndsWithAWarning)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("shrinking.wav");
    const auto audio = twoPlucks();
    writeWav (file, audio, rate);

    AudioFileInput input;
    juce::String error;
    ASSERT_TRUE (input.open (file, error)) << error;
    // The length and the absence of a warning are checked before the cut, which shows that the
    // later warning comes from reading and not from opening.
    EXPECT_EQ (input.expectedLength(), audio.getNumSamples());
    EXPECT_TRUE (input.warning().isEmpty()) << input.warning();

    const auto keptFrames = 20500;
    // Not a multiple of the 1000 frames read at a time, so the data ends in the middle of a block
    // and the part before the end must still count.
    truncateFile (file, wavDataStart (file) + keptFrames * 3);

    EXPECT_EQ (samplesRead (input), keptFrames);
    EXPECT_TRUE (input.warning().contains ("shortened while being read")) << input.warning();
}

TEST (InputLength, TheTailRunsTheOutputOnPastTheInputAndLeavesWhatCameBeforeAlone)
{
    ScratchFolder scratch;
    const auto audio = twoPlucks();
    writeWav (scratch.file ("guitar.wav"), audio, rate);

    const auto plain = runRenderer (scratch.folder, { "guitar.wav", "-o", "plain", "--tail", "0" });
    const auto tailed = runRenderer (scratch.folder, { "guitar.wav", "-o", "tailed", "--tail", "1.5" });
    // No --tail here, so this run shows the default.
    const auto released = runRenderer (scratch.folder, { "guitar.wav", "-o", "released" });
    ASSERT_EQ (plain.exitCode, 0) << plain.err;
    ASSERT_EQ (tailed.exitCode, 0) << tailed.err;
    ASSERT_EQ (released.exitCode, 0) << released.err;

    double renderedRate = 0.0;
    const auto without = readWav (scratch.file ("plain.wav"), renderedRate);
    const auto with = readWav (scratch.file ("tailed.wav"), renderedRate);
    EXPECT_EQ (without.getNumSamples(), audio.getNumSamples()) << "with --tail 0 the output lines up with the input";
    // 1.5 s at 48000 Hz are 72000 frames; the default of 2 s checked below makes 96000.
    ASSERT_EQ (with.getNumSamples(), audio.getNumSamples() + 72000) << "--tail 1.5 adds 1.5 s";
    EXPECT_EQ (readWav (scratch.file ("released.wav"), renderedRate).getNumSamples(), audio.getNumSamples() + 96000)
        << "by default the output runs on for the processor's 2 s tail, longer than the default release needs";

    // The largest gap between the two outputs over the shorter one's length. It must be exactly 0,
    // so two runs over the same input have to agree to the last bit.
    float difference = 0.0f;
    for (int n = 0; n < without.getNumSamples(); ++n)
        difference = juce::jmax (difference, std::abs (with.getSample (0, n) - without.getSample (0, n)));
    EXPECT_EQ (difference, 0.0f) << "the tail should change nothing before the input's end";
}

struct MidiTail
{
    const char* what;
    std::vector<std::string> arguments;
    // Counted from the start of the file, with the note's 1 s included. For the long release, a
    // fall of 60 dB is a factor of 1000, and a decay with a time constant of 2 s needs 2 x ln 1000
    // = 13.8 s for it, so the output lasts about 14.8 s.
    double seconds; // the output's length
};

// One note from 0 to 1 s, so the output runs from its last event at 1 s.
const MidiTail midiTails[] = {
    { "the processor's tail at the default release", {}, 1.0 + 2.0 },
    { "the release's fall of 60 dB at a long release", { "--set", "release=2000" }, 1.0 + 2.0 * std::log (1000.0) },
    { "the tail given", { "--tail", "0.25" }, 1.25 },
};

TEST (InputLength, AMidiInputRunsOnForTheReleaseAtItsSettingsOrTheTailGiven)
{
    ScratchFolder scratch;
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 57), 960.0); // a second at 120 BPM and 480 ticks a beat
    juce::MidiFile midi;
    // The file carries no tempo event, so the standard's default of 120 BPM applies: 960 ticks are
    // 2 beats of half a second.
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (notes);
    {
        // The braces close the stream, so the file is complete on disk before the renderer opens
        // it.
        juce::FileOutputStream stream (scratch.file ("note.mid"));
        ASSERT_TRUE (midi.writeTo (stream));
    }

    for (const auto& tail : midiTails)
    {
        std::vector<std::string> arguments{ "--midi-in", "note.mid", "-o", "played" };
        arguments.insert (arguments.end(), tail.arguments.begin(), tail.arguments.end());
        const auto run = runRenderer (scratch.folder, arguments);
        ASSERT_EQ (run.exitCode, 0) << tail.what << ": " << run.err;

        double renderedRate = 0.0;
        const auto audio = readWav (scratch.file ("played.wav"), renderedRate);
        // Divides by the rate read from the file, so the test does not depend on which rate the
        // renderer picks for a MIDI input.
        EXPECT_NEAR (audio.getNumSamples() / renderedRate, tail.seconds, 0.001) << tail.what;
    }
}

TEST (InputLength, QuietLeavesOnlyWarningsAndErrors)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("cut.wav");
    writeWav (file, twoPlucks(), rate);
    // The cut is there to provoke a warning, which --quiet must let through.
    truncateFile (file, wavDataStart (file) + 40000 * 3);

    const auto full = runRenderer (scratch.folder, { "cut.wav", "-o", "full" });
    const auto quiet = runRenderer (scratch.folder, { "cut.wav", "-o", "quiet", "--quiet" });
    ASSERT_EQ (full.exitCode, 0) << full.err;
    ASSERT_EQ (quiet.exitCode, 0) << quiet.err;

    EXPECT_NE (full.out.find ("velocity"), std::string::npos) << full.out;
    EXPECT_NE (full.out.find ("Wrote "), std::string::npos) << full.out;
    EXPECT_EQ (quiet.out, "") << "--quiet printed more than warnings and errors";
    EXPECT_NE (quiet.err.find ("fretlark-render: warning: "), std::string::npos) << "--quiet hid the warning";
    EXPECT_TRUE (scratch.file ("quiet.mid").existsAsFile());

    // An error has to survive --quiet as well, on standard error and with exit status 1.
    const auto failed = runRenderer (scratch.folder, { "missing.wav", "--quiet" });
    EXPECT_EQ (failed.exitCode, 1);
    EXPECT_NE (failed.err.find ("missing.wav does not exist"), std::string::npos) << "--quiet hid the error";
}

struct StreamingHeader
{
    const char* what;
    // An empty value differs from 0: 0 is written into the header and counts as unset.
    std::optional<juce::uint32> riffSize, dataSize; // as the header says them; none leaves the true size
    const char* unset;
};

// The expected text names just the fields that are unset, so a true size beside an unset one must
// not be blamed. 0xFFFFFFF0 counts as unset too, although it is not the largest value.
const StreamingHeader streamingHeaders[] = {
    { "both sizes at 0xFFFFFFFF", 0xffffffffu, 0xffffffffu, "(its RIFF and data sizes are left unset)" },
    { "both sizes at 0", 0u, 0u, "(its RIFF and data sizes are left unset)" },
    { "a data size of 0xFFFFFFF0", 0xffffffffu, 0xfffffff0u, "(its RIFF and data sizes are left unset)" },
    { "a data size of 0xFFFFFFF0 under a true RIFF size", {}, 0xfffffff0u, "(its data size is left unset)" },
    { "a data size of 0xFFFFFFFF under a true RIFF size", {}, 0xffffffffu, "(its data size is left unset)" },
    { "a RIFF size of 0 over a true data size", 0u, {}, "(its RIFF size is left unset)" },
};

TEST (InputLength, AStreamingHeaderIsReadToTheFilesEndWithAWarning)
{
    ScratchFolder scratch;
    const auto audio = twoPlucks();

    for (const auto& header : streamingHeaders)
    {
        SCOPED_TRACE (header.what);
        const auto file = scratch.file ("streamed.wav");
        // Each case starts from a newly written file, so sizes patched in by the case before
        // cannot linger.
        file.deleteFile();
        writeWav (file, audio, rate);
        if (header.riffSize.has_value())
            setWavRiffSize (file, *header.riffSize);
        if (header.dataSize.has_value())
            setWavDataSize (file, *header.dataSize);

        const auto run = runRenderer (scratch.folder, { "streamed.wav", "-o", "out", "--tail", "0" });

        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (run.err.rfind ("fretlark-render: warning: ", 0), 0u) << run.err;
        EXPECT_NE (run.err.find ("streamed.wav has a streaming header " + std::string (header.unset)),
                   std::string::npos)
            << run.err;
        double renderedRate = 0.0;
        EXPECT_EQ (readWav (scratch.file ("out.wav"), renderedRate).getNumSamples(), audio.getNumSamples())
            << "the whole of the audio, and only it, should be rendered";
        EXPECT_TRUE (scratch.file ("out.mid").existsAsFile());
    }
}

namespace
{
// Two seconds of 16th notes at 120 BPM across the strings, each stopped
// before the next.
juce::String sixteenths()
{
    const char* const notes[] = { "E2", "G2", "A2", "C3", "D3", "E3", "G3", "A3",
                                  "B3", "D4", "E4", "G4", "A4", "G4", "E4", "D4" };
    juce::String phrase;
    // A 16th at 120 BPM lasts 0.125 s, and 0.11 s of sound leaves a gap before the next. For i = 9
    // the line has start 1.125, note D4, length 0.11 and strength 0.62; the last figure climbs
    // from 0.60 to 0.74 and starts over after eight notes.
    for (size_t i = 0; i < std::size (notes); ++i)
        phrase << juce::String (0.125 * (double) i, 3) << " " << notes[i] << " 0.11 " << (0.6 + 0.02 * (double) (i % 8))
               << "\n";
    return phrase;
}
} // namespace

// Far more notes than a take in the plug-in holds, which the renderer must
// not be bounded by, whether it tracks them live or transcribes them.
TEST (InputLength, TwentyMinutesOfSixteenthsGiveAllTheirNotesLiveAndTranscribed)
{
    constexpr double lowRate = 22050.0;
    constexpr int repeats = 600; // 20 minutes
    ScratchFolder scratch;
    const auto phrase = pluckedPhrase (sixteenths(), lowRate);
    const auto phraseSeconds = 2.0;
    // Cut or padded with silence to exactly 44100 frames, whatever length the phrase came out at.
    // Repeats then follow each other every 2 s without drift, which the expected time of the last
    // pick relies on.
    juce::AudioBuffer<float> piece (1, juce::roundToInt (phraseSeconds * lowRate));
    piece.clear();
    piece.copyFrom (0, 0, phrase, 0, 0, juce::jmin (piece.getNumSamples(), phrase.getNumSamples()));
    {
        WavStream wav;
        juce::String error;
        const auto file = scratch.file ("dense.wav");
        ASSERT_TRUE (wav.open (file, file, lowRate, 1, {}, error)) << error;
        // The same 2 s are written 600 times, so the 20 minutes never have to be held in memory at
        // once.
        for (int i = 0; i < repeats; ++i)
            ASSERT_TRUE (wav.write (piece, error)) << error;
        ASSERT_TRUE (wav.finish (error)) << error;
    }

    const auto expected = 16 * repeats;
    // The 16th note of the last repeat: 2 x 599 + 1.875 = 1199.875 s.
    const auto lastPick = phraseSeconds * (repeats - 1) + 0.125 * 15;
    for (const bool transcribed : { false, true })
    {
        SCOPED_TRACE (transcribed ? "transcribed" : "live");
        std::vector<std::string> arguments{ "dense.wav", "--quiet", "--tail",
                                            "0",         "-o",      transcribed ? "transcribed" : "live" };
        if (transcribed)
            arguments.push_back ("--transcribe");
        const auto run = runRenderer (scratch.folder, arguments);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto notes = notesInFile (scratch.file (transcribed ? "transcribed.mid" : "live.mid"), 2).notes;
        // 1% of 9600 notes allows 96 to be missed or added.
        EXPECT_NEAR ((double) notes.size(), expected, 0.01 * expected)
            << "a dense 20-minute recording should give its " << expected << " notes";
        ASSERT_FALSE (notes.empty());
        // The count alone would let the last 96 notes, 12 s of music, go missing; this check
        // catches a run that stops early.
        EXPECT_NEAR (notes.back().start, lastPick, 0.1) << "the notes should run to the recording's last pick";
    }
}
} // namespace fretlark::render::test
