/*
 * Checks that a render which yields no notes still counts as a success: audio and picture are
 * written, a one-line warning gives the reason, and no MIDI file appears. A table of argument
 * lists drives a parameterised fixture, whose SetUp puts the recordings, MIDI file and saved state
 * that those lists name into a new scratch folder before the tool runs there as a process. The
 * tests after it follow up the warning: the channel it names does give a note, an earlier MIDI
 * file stays byte for byte, and a silent file does not fail a batch.
 */
#include "RenderTestSupport.h"

#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace fretlark::render::test
{
namespace
{
// Sets the length of the silent files too: their 48000 samples last 1.0 s at this rate, the figure
// the batch test looks for in the summary.
constexpr double rate = 48000.0;

// The what text serves twice, in failure messages and, stripped to letters and digits, as the
// case's name in gtest. The reason is matched as a substring, so it may stop in the middle of the
// warning, as the entries with an unclosed parenthesis do.
struct NoMidiRender
{
    const char* what;
    std::vector<std::string> arguments; // each writes out.wav, out.mid and out.png
    const char* reason;
};

// The files named here must be made in SetUp. The lists leave out -o and --picture because the
// test body appends them. A new row needs a what that differs from the others in its letters or
// digits, since gtest refuses two cases of one name.
const NoMidiRender noMidiRenders[] = {
    { "an input in which no note is found", { "quiet.wav" }, "(no notes found: try a lower --set threshold" },
    { "notes with the MIDI output off", { "guitar.wav", "--set", "midiOut=off" }, "(MIDI output is off" },
    { "a state with the MIDI output off", { "guitar.wav", "--state", "no-midi.state" }, "(MIDI output is off" },
    { "a guitar with MIDI input as the control source",
      { "guitar.wav", "--set", "source=MIDI input" },
      "the control source is MIDI input, so the guitar is not tracked" },
    { "a MIDI input without notes", { "--midi-in", "controllers.mid" }, "the file's notes, and it holds none" },
    { "a transcription that finds nothing", { "quiet.wav", "--transcribe" }, "(the transcription found no notes" },
    { "a guitar on the right of a stereo input tracked on the left",
      { "right.wav" },
      "(the left channel, which Fretlark tracks, is silent and the right is not: --set inputChannel=1 tracks the "
      "right)" },
    { "a guitar on the left of a stereo input tracked on the right",
      { "left.wav", "--input-channel", "right" },
      "(the right channel, which Fretlark tracks, is silent and the left is not: --set inputChannel=0" },
    { "a transcription of the silent channel",
      { "right.wav", "--transcribe" },
      "(the left channel, which Fretlark tracks, is silent and the right is not: --set inputChannel=1" },
};

class RendersWithoutMidi : public ::testing::TestWithParam<NoMidiRender>
{
protected:
    // Makes the same set of inputs for each case, whichever of them it reads. A fatal assertion
    // failure in here keeps gtest from running the case's body.
    void SetUp() override
    {
        const auto guitar = pluckedPhrase ("0.05 A2 0.5 0.8\n", rate);
        writeWav (scratch.file ("guitar.wav"), guitar, rate);

        juce::AudioBuffer<float> silence (1, 48000);
        silence.clear();
        writeWav (scratch.file ("quiet.wav"), silence, rate);

        // Channel 0 is left and channel 1 right, so right.wav holds the mono pluck over a left
        // side of exact zeros.
        juce::AudioBuffer<float> stereo (2, guitar.getNumSamples());
        stereo.clear();
        stereo.copyFrom (1, 0, guitar, 0, 0, guitar.getNumSamples());
        writeWav (scratch.file ("right.wav"), stereo, rate);
        // The buffer is used again, so the pluck has to be wiped from channel 1 first; otherwise
        // left.wav would hold it on both sides and neither would be silent.
        stereo.clear();
        stereo.copyFrom (0, 0, guitar, 0, 0, guitar.getNumSamples());
        writeWav (scratch.file ("left.wav"), stereo, rate);

        // The saved state carries the switched-off MIDI output, so the --state case must reach the
        // same reason as midiOut=off without a --set.
        QuillonProcessor processor;
        processor.set (QuillonProcessor::midiOut, 0.0f);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        ASSERT_TRUE (scratch.file ("no-midi.state").replaceWithData (state.getData(), state.getSize()));

        // Two controller events and no note-on: the file has content, yet holds no note to play.
        juce::MidiMessageSequence controllers;
        controllers.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0.0);
        controllers.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 960.0);
        writeMidiFile (scratch.file ("controllers.mid"), controllers, 960);
    }

    // gtest builds a new fixture for each case, so no case sees another's outputs, and the folder
    // goes when the fixture is destroyed.
    ScratchFolder scratch;
};
} // namespace

TEST_P (RendersWithoutMidi, WriteTheAudioAndPictureSayWhyThereIsNoMidiFileAndSucceed)
{
    const auto& render = GetParam();
    auto arguments = render.arguments;
    arguments.insert (arguments.end(), { "-o", "out", "--picture", "out.png" });

    const auto run = runRenderer (scratch.folder, arguments);

    EXPECT_EQ (run.exitCode, 0) << render.what << " is a finished render: " << run.err;
    EXPECT_TRUE (scratch.file ("out.wav").existsAsFile()) << render.what << " wrote no audio";
    EXPECT_TRUE (scratch.file ("out.png").existsAsFile()) << render.what << " drew no picture";
    EXPECT_FALSE (scratch.file ("out.mid").exists()) << render.what << " wrote a MIDI file without notes";
    // juce::TemporaryFile puts "_temp" into the names it makes, so such a name here would mean an
    // unfinished output was left in the folder.
    EXPECT_FALSE (scratch.fileNames().joinIntoString (" ").contains ("_temp"))
        << scratch.fileNames().joinIntoString (" ");

    // Searching backwards from position 0 can match at the very start only, so this also proves
    // that nothing was printed before the warning.
    EXPECT_EQ (run.err.rfind ("fretlark-render: warning: no MIDI was generated from ", 0), 0u) << run.err;
    EXPECT_NE (run.err.find (render.reason), std::string::npos)
        << render.what << ": expected \"" << render.reason << "\" in: " << run.err;
    EXPECT_NE (run.err.find ("; no MIDI file was written"), std::string::npos) << run.err;
    EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << "the reason should be one line: " << run.err;
    EXPECT_NE (run.out.find ("Wrote " + scratch.file ("out.wav").getFullPathName().toStdString()), std::string::npos)
        << run.out;
}

INSTANTIATE_TEST_SUITE_P (
    NoMidi,
    RendersWithoutMidi,
    ::testing::ValuesIn (noMidiRenders),
    [] (const ::testing::TestParamInfo<NoMidiRender>& testCase)
    {
        // Turns the description into a gtest name, which may hold letters and digits but no
        // spaces: "notes with the MIDI output off" becomes "NotesWithTheMIDIOutputOff".
        juce::String result;
        for (const auto& word : juce::StringArray::fromTokens (testCase.param.what, " -", ""))
            result << word.substring (0, 1).toUpperCase() << word.substring (1);
        return result.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
    });

// Follows the advice given in the table's right.wav case: the same kind of file, run with the
// suggested inputChannel=1, must give a MIDI file and an empty error stream.
TEST (RenderWithoutMidi, TheChannelItNamesFindsTheNotes)
{
    ScratchFolder scratch;
    const auto guitar = pluckedPhrase ("0.05 A2 0.5 0.8\n", rate);
    juce::AudioBuffer<float> stereo (2, guitar.getNumSamples());
    stereo.clear();
    stereo.copyFrom (1, 0, guitar, 0, 0, guitar.getNumSamples());
    writeWav (scratch.file ("right.wav"), stereo, rate);

    const auto run = runRenderer (scratch.folder, { "right.wav", "-o", "out", "--set", "inputChannel=1" });

    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err, "") << "tracking the named channel should find the note";
    EXPECT_TRUE (scratch.file ("out.mid").existsAsFile());
}

TEST (RenderWithoutMidi, AnOlderMidiFileOfTheSameNameIsLeftAndSaidToBe)
{
    // An earlier render of the same input, which found a note, then the
    // input recorded again with nothing on it.
    ScratchFolder scratch;
    // Both takes use the name take.wav because an output made from another input is refused, as
    // the output naming tests show; the second run has to count as the same render repeated.
    writeWav (scratch.file ("take.wav"), pluckedPhrase ("0.05 A2 0.5 0.8\n", rate), rate);
    ASSERT_EQ (runRenderer (scratch.folder, { "take.wav", "-o", "out" }).exitCode, 0);
    // The bytes are kept before the second run, and must not be empty, or the comparison at the
    // end would prove nothing.
    juce::MemoryBlock earlierTake;
    ASSERT_TRUE (scratch.file ("out.mid").loadFileAsData (earlierTake) && earlierTake.getSize() > 0);

    juce::AudioBuffer<float> silence (1, 48000);
    silence.clear();
    ASSERT_TRUE (scratch.file ("take.wav").deleteFile());
    writeWav (scratch.file ("take.wav"), silence, rate);
    const auto run = runRenderer (scratch.folder, { "take.wav", "-o", "out" });

    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_NE (run.err.find ("(the older out.mid is left as it was)"), std::string::npos) << run.err;
    juce::MemoryBlock left;
    EXPECT_TRUE (scratch.file ("out.mid").loadFileAsData (left) && left == earlierTake)
        << "the earlier render's MIDI file was changed";
}

TEST (RenderWithoutMidi, IsNoFailureInABatch)
{
    ScratchFolder scratch;
    writeWav (scratch.file ("guitar.wav"), pluckedPhrase ("0.05 A2 0.5 0.8\n", rate), rate);
    juce::AudioBuffer<float> silence (1, 48000);
    silence.clear();
    writeWav (scratch.file ("quiet.wav"), silence, rate);

    // Without -o each output is named after its input, so both renders can share the folder.
    const auto run = runRenderer (scratch.folder, { "guitar.wav", "quiet.wav" });

    EXPECT_EQ (run.exitCode, 0) << "a silent file in a batch is no failure: " << run.err;
    EXPECT_NE (run.err.find ("fretlark-render: quiet.wav: warning: no MIDI was generated from quiet.wav"),
               std::string::npos)
        << run.err;
    EXPECT_EQ (run.err.find ("failed"), std::string::npos) << run.err;
    EXPECT_NE (run.out.find ("quiet.wav: 1.0 s and a 2.0 s tail, 0 notes found; wrote quiet-fretlark.wav ("),
               std::string::npos)
        << run.out;
    // fileNames() sorts by character, and '-' comes before '.', which puts guitar-fretlark.mid
    // ahead of guitar.wav. The list is complete: quiet-fretlark.mid is absent, and so is any
    // leftover.
    EXPECT_EQ (scratch.fileNames().joinIntoString (" "),
               "guitar-fretlark.mid guitar-fretlark.wav guitar.wav quiet-fretlark.wav quiet.wav");
}
} // namespace fretlark::render::test
