/*
 * Runs the renderer with various command lines and checks its exit status, what it prints and
 * which files it leaves. The tests cover where outputs go, options in unusual places, warnings,
 * progress, failed writes and Ctrl-C. They write short guitar or MIDI inputs into a scratch folder
 * of their own, and most wait for the run to end. Two use RunningRenderer instead: start a long
 * MIDI render, wait for a sign that it is under way, send SIGINT, then collect the result with
 * finish.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

namespace fretlark::render::test
{
namespace
{
constexpr double rate = 48000.0;

void writeGuitar (const ScratchFolder& scratch, const char* name, double seconds = 1.0)
{
    auto guitar = pluckedPhrase ("0.05 A2 0.5 0.8\n", rate);
    // Keeps the phrase and clears what is added, so the file is exactly as long as asked: 6.0
    // seconds gives 288000 samples, silent after the phrase.
    guitar.setSize (1, juce::roundToInt (seconds * rate), true, true);
    writeWav (scratch.file (name), guitar, rate);
}

// Writes one note of one second, so the last event comes at noteSeconds + 1. The expected output
// lengths in the tests build on that.
void writeMidi (const juce::File& file, double noteSeconds)
{
    // 480 ticks a beat at the default 120 BPM: 960 ticks a second.
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), noteSeconds * 960.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 57), (noteSeconds + 1.0) * 960.0);
    writeMidiFile (file, notes, 480);
}

// One value for -o, the state of the folder it names, and the outcome.
struct OutputFolder
{
    const char* what;
    // The slash at the end matters: it marks the name as a folder, so a missing one is an error
    // and is not taken as the base name of the outputs.
    const char* output;
    // Whether the test makes the folder "rendered" before the run.
    bool folderExists;
    const char* written; // the outputs' base, or the error when it fails
};

const OutputFolder outputFolders[] = {
    { "an existing folder", "rendered", true, "rendered/guitar-fretlark" },
    { "an existing folder with a slash", "rendered/", true, "rendered/guitar-fretlark" },
    { "a name in an existing folder", "rendered/take", true, "rendered/take" },
    { "a missing folder with a slash", "rendered/", false, "rendered does not exist" },
};
} // namespace

TEST (CommandLine, OneInputsOutputThatNamesAFolderWritesInsideItUnderTheInputsName)
{
    for (const auto& folder : outputFolders)
    {
        SCOPED_TRACE (folder.what);
        // Made anew for each row, so files from one row cannot satisfy the checks of the next.
        ScratchFolder scratch;
        writeGuitar (scratch, "guitar.wav");
        if (folder.folderExists)
        {
            ASSERT_TRUE (scratch.file ("rendered").createDirectory());
        }

        const auto run = runRenderer (scratch.folder, { "guitar.wav", "-o", folder.output, "--pictures" });

        if (! folder.folderExists)
        {
            EXPECT_EQ (run.exitCode, 1);
            EXPECT_NE (run.err.find (folder.written), std::string::npos) << run.err;
            // The refused run must create neither the missing folder nor an output beside it.
            EXPECT_EQ (scratch.fileNames(), juce::StringArray ({ "guitar.wav" }));
            continue;
        }
        ASSERT_EQ (run.exitCode, 0) << run.err;
        for (const auto* extension : { ".wav", ".mid", ".png" })
            EXPECT_TRUE (scratch.file (juce::String (folder.written) + extension).existsAsFile())
                << folder.written << extension << " is missing; the folder holds "
                << scratch.file ("rendered").findChildFiles (juce::File::findFiles, false).size() << " files";
        EXPECT_FALSE (scratch.file ("rendered.wav").exists()) << "the outputs went beside the folder";
    }
}

TEST (CommandLine, MidiInWithoutAFileTakesTheInputsGivenElsewhereAndTheOutputAsTheOutput)
{
    ScratchFolder scratch;
    writeMidi (scratch.file ("note.mid"), 0.0);
    ASSERT_TRUE (scratch.file ("dir").createDirectory());

    // Another option follows --midi-in at once, so it has no file of its own, and note.mid at the
    // end has to be taken as the MIDI input.
    const auto before = runRenderer (scratch.folder, { "--midi-in", "--output", "dir/x", "note.mid" });
    EXPECT_EQ (before.exitCode, 0) << before.err;
    EXPECT_TRUE (scratch.file ("dir/x.wav").existsAsFile() && scratch.file ("dir/x.mid").existsAsFile())
        << "--output should name the outputs, not an input";

    // The same with --midi-in as the last argument, after the input it applies to.
    const auto last = runRenderer (scratch.folder, { "note.mid", "-o", "dir/y", "--midi-in" });
    EXPECT_EQ (last.exitCode, 0) << last.err;
    EXPECT_TRUE (scratch.file ("dir/y.mid").existsAsFile());
}

TEST (CommandLine, VersionPrintsTheProjectsVersion)
{
    ScratchFolder scratch;
    const auto run = runRenderer (scratch.folder, { "--version" });

    EXPECT_EQ (run.exitCode, 0) << run.err;
    // The compiler joins the three pieces, so FRETLARK_VERSION has to be defined as a string
    // literal.
    EXPECT_EQ (run.out, "fretlark-render " FRETLARK_VERSION "\n");
    EXPECT_EQ (run.err, "");
}

TEST (CommandLine, ALowestNoteAboveTheHighestIsWarnedOf)
{
    ScratchFolder scratch;
    writeGuitar (scratch, "guitar.wav");

    // Only warned of, so the run still succeeds. With C4 as note 60, lowest 70 is A#4, and the two
    // notes named in the warning are 70 and 71.
    const auto above = runRenderer (scratch.folder, { "guitar.wav", "--set", "lowest=70", "--set", "highest=60" });
    const auto below = runRenderer (scratch.folder, { "guitar.wav", "--set", "lowest=40", "--set", "highest=60" });

    EXPECT_EQ (above.exitCode, 0) << above.err;
    EXPECT_NE (above.err.find ("fretlark-render: warning: lowest 70 (A#4) is not below highest 60 (C4), so Fretlark "
                               "tracks only A#4 and B4; set highest above lowest"),
               std::string::npos)
        << above.err;
    EXPECT_EQ (below.err, "") << "a sound range is no matter for a warning";
}

// A file-size limit makes the system refuse the write; the renderer must say
// so for the file the user asked for.
TEST (CommandLine, AWriteThatFailsGivesTheSystemsReasonAndTheUsersOwnFileName)
{
    ScratchFolder scratch;
    writeGuitar (scratch, "guitar.wav");

    // The last argument is shell text that sets the limit. Going past it raises SIGXFSZ, which
    // would kill the renderer; with the signal ignored, the write fails with an error the renderer
    // can report. One second at 48000 Hz is 96000 bytes even at two bytes a sample, more than 64
    // blocks of 1024 bytes hold.
    const auto run = runRenderer (scratch.folder, { "guitar.wav", "-o", "out" }, "trap '' XFSZ; ulimit -f 64");

    EXPECT_EQ (run.exitCode, 1);
    // The message has to give the full path of the target, although the bytes go to a temporary
    // first.
    EXPECT_NE (
        run.err.find ("cannot write " + scratch.file ("out.wav").getFullPathName().toStdString() + ": File too large"),
        std::string::npos)
        << run.err;
    EXPECT_EQ (run.err.find ("_temp"), std::string::npos) << "the error names a temporary file: " << run.err;
    EXPECT_EQ (scratch.fileNames(), juce::StringArray ({ "guitar.wav" })) << "a failed write left files behind";
}

TEST (CommandLine, TranscribingShowsItsProgressOnATerminal)
{
    ScratchFolder scratch;
    // Six seconds of input give the analysis more work than the one second used elsewhere.
    writeGuitar (scratch, "long.wav", 6.0);

    const auto run = runRendererOnTerminal (scratch.folder, { "long.wav", "--transcribe", "-o", "out" });

    EXPECT_EQ (run.exitCode, 0) << run.out;
    EXPECT_NE (run.out.find ("Transcribing [####"), std::string::npos) << "no bar while the analysis ran";
    EXPECT_NE (run.out.find ("Transcribing [########################################] 100%"), std::string::npos);
    EXPECT_NE (run.out.find ("Rendering ["), std::string::npos);
}

TEST (CommandLine, ALongMidiInputSaysHowLongItsOutputRunsAndWarnsPastAnHour)
{
    ScratchFolder scratch;
    // The note ends at 36001 s and the default tail adds 2 s, hence 10 h 0 min 3 s. The short file
    // ends at 2 s and so runs 4.0 s.
    writeMidi (scratch.file ("late.mid"), 10.0 * 3600.0);
    writeMidi (scratch.file ("short.mid"), 1.0);

    const auto shortRun = runRenderer (scratch.folder, { "--midi-in", "short.mid" });
    EXPECT_EQ (shortRun.exitCode, 0) << shortRun.err;
    EXPECT_EQ (shortRun.out.rfind ("Rendering short.mid: 4.0 s of audio at 48000 Hz (", 0), 0u) << shortRun.out;
    EXPECT_EQ (shortRun.err, "") << "a short render is no matter for a warning";

    // Ten hours of audio are not rendered to the end: the test waits only for the warning, then
    // interrupts the run and reads what was printed so far.
    RunningRenderer run (scratch.folder, { "--midi-in", "late.mid" });
    const auto warned = run.waitForOutput ("fretlark-render: warning: ", 20.0);
    run.signal (SIGINT);
    const auto result = run.finish();

    EXPECT_TRUE (warned) << "no warning came before rendering began";
    EXPECT_EQ (result.out.rfind ("Rendering late.mid: 10 h 0 min 3 s of audio at 48000 Hz (", 0), 0u) << result.out;
    EXPECT_NE (result.err.find ("late.mid's last event is at 10 h 0 min 1 s, so its output runs 10 h 0 min 3 s"),
               std::string::npos)
        << result.err;
}

TEST (CommandLine, CtrlCStopsTheRenderAndLeavesNoTemporaryFileBehind)
{
    ScratchFolder scratch;
    // Long enough to be still rendering when the signal comes, yet under the hour that brings a
    // warning.
    writeMidi (scratch.file ("long.mid"), 50.0 * 60.0);

    RunningRenderer run (scratch.folder, { "--midi-in", "long.mid", "-o", "out", "--picture", "out.png" });
    bool writing = false;
    // Polls for about 20 s at most, so a renderer that writes nothing fails the test and does not
    // hang it.
    for (int tries = 0; tries < 2000 && ! writing; ++tries)
    {
        // Only long.mid is there at first, so a second name means that an output has been started.
        // Interrupting earlier would leave nothing to clean up and prove nothing.
        writing = scratch.fileNames().size() > 1;
        juce::Thread::sleep (10);
    }
    run.signal (SIGINT);
    const auto result = run.finish();

    EXPECT_TRUE (writing) << "the render never began writing";
    // By shell convention, 128 plus the signal's number, which is 2 for SIGINT.
    EXPECT_EQ (result.exitCode, 130) << result.err;
    EXPECT_NE (result.err.find ("fretlark-render: interrupted; nothing was written"), std::string::npos) << result.err;
    EXPECT_EQ (scratch.fileNames(), juce::StringArray ({ "long.mid" })) << "Ctrl-C left files behind";
}
} // namespace fretlark::render::test
