/*
 * Runs the renderer on inputs and options it must refuse, and checks the manner of the refusal. A
 * table gives each case its arguments, the expected message and, for some, the layout of an audio
 * file to write. The fixture puts the shared input files into a scratch folder; the parameterised
 * test then writes the case's own file, adds output options, runs the tool there and compares exit
 * status, both output streams and the folder's file names. Two further tests drive PendingOutputs
 * directly, where outputs are added, written under temporary names, and then either committed or
 * dropped with the object.
 */
#include "RenderTestSupport.h"

#include "AudioFileBytes.h"
#include "OutputFiles.h"

#include <gtest/gtest.h>

#include <optional>

namespace fretlark::render::test
{
namespace
{
using fretlark::test::AudioFileLayout;
using fretlark::test::Container;

// One row of the table below. The text in what also becomes the test's name, so two rows must
// differ in their letters or digits, not just in punctuation.
struct BadInput
{
    const char* what;
    std::vector<std::string> arguments;
    // Any part of the error line will do, so a row can leave out the end of a long message.
    const char* message;
    std::optional<AudioFileLayout> input = {}; // written as the first argument names it
};

// A small file's header with one field or two as a hostile one has them.
AudioFileLayout wavWhere (void (*change) (AudioFileLayout&))
{
    AudioFileLayout layout;
    change (layout);
    return layout;
}

// The container is set before the change runs, so a change can still replace it, as the 16-bit
// float AIFF-C case does.
AudioFileLayout aiffWhere (void (*change) (AudioFileLayout&))
{
    AudioFileLayout layout;
    layout.container = Container::aiff;
    change (layout);
    return layout;
}

// Each case writes its outputs, when it gets that far, as out.wav, out.mid
// and out.png in the scratch folder.
const BadInput badInputs[] = {
    { "a missing input", { "absent.wav" }, "absent.wav does not exist" },
    { "a folder as input", { "folder" }, "folder is a folder, not a file" },
    { "a zero-length file", { "empty.wav" }, "empty.wav is empty" },
    { "a file that is not audio", { "text.wav" }, "text.wav is not a WAV or AIFF audio file" },
    { "a WAV file without samples", { "nosamples.wav" }, "nosamples.wav holds no audio" },
    { "an unknown option", { "guitar.wav", "--louder" }, "unknown option '--louder'" },
    { "an option without its value", { "guitar.wav", "--sound" }, "--sound needs a value" },
    { "an unknown parameter", { "guitar.wav", "--set", "cutof=900" }, "unknown parameter 'cutof'" },
    { "a value above its range",
      { "guitar.wav", "--set", "cutoff=20000" },
      "cutoff takes values from 70 to 14000, not '20000'" },
    { "a whole number that is not whole",
      { "guitar.wav", "--set", "lowest=40.5" },
      "lowest takes whole numbers from 24 to 72" },
    { "a value that is no number",
      { "guitar.wav", "--set", "drive=lots" },
      "drive takes values from 0 to 1, not 'lots'" },
    { "an unknown choice", { "guitar.wav", "--set", "shape=Triangle" }, "shape is one of 0 Saw, 1 Pulse, 2 Sine" },
    { "a choice index past the end", { "guitar.wav", "--set", "interval=4" }, "interval is one of 0 Sub octave" },
    { "an unknown sound", { "guitar.wav", "--sound", "Kazoo" }, "unknown sound 'Kazoo'" },
    { "a sound number past the five", { "guitar.wav", "--sound", "6" }, "unknown sound '6'" },
    { "a block of no samples",
      { "guitar.wav", "--block", "0" },
      "--block takes a whole number of samples from 1 to 65536" },
    { "a state file that is no state",
      { "guitar.wav", "--state", "text.wav" },
      "text.wav is not a Fretlark saved state" },
    { "a MIDI input that is no MIDI file", { "--midi-in", "text.wav" }, "text.wav is not a Standard MIDI File" },
    { "an output folder that cannot be made", { "guitar.wav", "-o", "afile/out" }, "cannot write" },
    { "a picture that is no PNG", { "guitar.wav", "--picture", "out.jpg" }, "--picture writes a PNG file" },
    { "a 64-bit float WAV", { "double.wav" }, "double.wav: 64-bit float WAV is not supported" },
    { "a mu-law WAV", { "mulaw.wav" }, "mulaw.wav: \xc2\xb5-law WAV is not supported" },
    { "an ADPCM WAV", { "adpcm.wav" }, "adpcm.wav: ADPCM (IMA) WAV is not supported" },
    { "a mu-law AIFF-C", { "mulaw.aiff" }, "mulaw.aiff: \xc2\xb5-law AIFF-C is not supported" },
    { "a MIDI file given as audio",
      { "controllers.mid" },
      "controllers.mid is a MIDI file, not audio; to play its notes on the synth, give it after --midi-in" },
    { "an option given twice", { "guitar.wav", "--sound", "1", "--sound", "2" }, "--sound is given twice" },
    { "an output given twice by its two names", { "guitar.wav", "--output", "other" }, "--output is given twice" },
    { "a negative tail", { "guitar.wav", "--tail", "-1" }, "--tail takes seconds from 0 to 600, not '-1'" },
    { "no jobs", { "guitar.wav", "--jobs", "0" }, "--jobs takes a whole number from 1 to 256" },
    { "a WAV header whose data size runs past the file's end",
      { "liar.wav" },
      "liar.wav's header gives a data size beyond the file's end" },
    { "several inputs with an output that is no folder",
      { "guitar.wav", "quiet.wav", "-o", "afile", "--pictures" },
      "with several inputs, --output names the folder for their outputs" },
    { "several inputs with one picture name", { "guitar.wav", "quiet.wav", "-o", "." }, "--picture names one picture" },
    { "several inputs of the same name",
      { "guitar.wav", "folder/guitar.wav", "-o", ".", "--pictures" },
      "would both write" },

    // Headers that the framework's reader would trust: each is refused before it reads a sample.
    { "a WAV rate of 13.7 MHz",
      { "hostile.wav" },
      "hostile.wav's fmt chunk gives a sample rate of 13700000 Hz; Fretlark takes 8000 to 384000 Hz",
      wavWhere ([] (AudioFileLayout& l) { l.sampleRate = 13.7e6; }) },
    { "a WAV rate of 0 Hz",
      { "hostile.wav" },
      "hostile.wav's fmt chunk gives a sample rate of 0 Hz",
      wavWhere ([] (AudioFileLayout& l) { l.sampleRate = 0.0; }) },
    { "an AIFF rate and frame count beyond all reason",
      { "hostile.aiff" },
      "hostile.aiff's COMM chunk gives a sample rate of 1e+30 Hz; Fretlark takes 8000 to 384000 Hz",
      aiffWhere (
          [] (AudioFileLayout& l)
          {
              l.sampleRate = 1.0e30;
              // The frame count is absurd as well, yet the expected message names the rate: that
              // is the complaint to be reported first.
              l.frames = 0x7fff0000u;
              l.sampleBytes = 16000;
          }) },
    { "an AIFF rate below 8 kHz",
      { "hostile.aiff" },
      "hostile.aiff's COMM chunk gives a sample rate of 4000 Hz",
      aiffWhere ([] (AudioFileLayout& l) { l.sampleRate = 4000.0; }) },
    { "an AIFF rate that is no whole number",
      { "hostile.aiff" },
      "hostile.aiff's COMM chunk gives a sample rate of 384000.5 Hz",
      aiffWhere ([] (AudioFileLayout& l) { l.sampleRate = 384000.5; }) },
    { "an AIFF sample size of 65407 bits",
      { "hostile.aiff" },
      "hostile.aiff: 65407-bit PCM AIFF is not supported",
      aiffWhere (
          [] (AudioFileLayout& l)
          {
              // The field is 16 bits wide, and 65407 read as a signed number would be -129. The
              // message expects the unsigned value.
              l.bitsPerSample = 65407;
              l.sampleBytes = 16000;
          }) },
    { "an AIFF sample size of 65407 bits when transcribing",
      { "hostile.aiff", "--transcribe" },
      "hostile.aiff: 65407-bit PCM AIFF is not supported",
      aiffWhere (
          [] (AudioFileLayout& l)
          {
              // The same header as in the case before, because --transcribe must refuse it in the
              // same words as a live run.
              l.bitsPerSample = 65407;
              l.sampleBytes = 16000;
          }) },
    { "a WAV sample size of 0 bits",
      { "hostile.wav" },
      "hostile.wav: 0-bit PCM WAV is not supported",
      wavWhere (
          [] (AudioFileLayout& l)
          {
              // At 0 bits a frame takes no bytes, so no frame count can be worked out by dividing
              // the 960 bytes by the frame size.
              l.bitsPerSample = 0;
              l.sampleBytes = 960;
          }) },
    { "a 16-bit float AIFF-C",
      { "hostile.aiff" },
      "hostile.aiff: 16-bit float AIFF-C is not supported",
      aiffWhere (
          [] (AudioFileLayout& l)
          {
              l.container = Container::aifc;
              // This names 32-bit float samples while the bit count stays at the layout's own 16,
              // so the two fields contradict each other.
              l.compression = "fl32";
          }) },
    { "a WAV of no channels",
      { "hostile.wav" },
      "hostile.wav's fmt chunk gives 0 channels; Fretlark takes mono or stereo",
      wavWhere (
          [] (AudioFileLayout& l)
          {
              // As with 0 bits, no channels make a frame of 0 bytes, so the refusal has to come
              // before any division by the frame size.
              l.channels = 0;
              l.sampleBytes = 960;
          }) },
    { "a WAV of three channels",
      { "hostile.wav" },
      "hostile.wav's fmt chunk gives 3 channels; Fretlark takes mono or stereo",
      wavWhere ([] (AudioFileLayout& l) { l.channels = 3; }) },
    { "an AIFF of 65535 channels",
      { "hostile.aiff" },
      "hostile.aiff's COMM chunk gives 65535 channels; Fretlark takes mono or stereo",
      aiffWhere (
          [] (AudioFileLayout& l)
          {
              // The largest value of the 16-bit field; read as signed it would be -1.
              l.channels = 65535;
              l.sampleBytes = 960;
          }) },
    { "an AIFF frame count beyond its SSND chunk's samples",
      { "hostile.aiff" },
      "hostile.aiff's COMM chunk gives 14404 frames and its SSND chunk holds 14400 frames (28800 bytes)",
      aiffWhere (
          [] (AudioFileLayout& l)
          {
              // 28800 bytes at 2 bytes a frame are 14400 frames, so the COMM chunk claims 4 frames
              // more than there are. A mismatch this small must be refused too.
              l.frames = 14404;
              l.sampleBytes = 28800;
          }) },
    { "an AIFF frame count that no signed count holds",
      { "hostile.aiff" },
      "hostile.aiff's COMM chunk gives 4294967295 frames; Fretlark reads at most 2147483647 frames",
      aiffWhere (
          [] (AudioFileLayout& l)
          {
              // All 32 bits set: 4294967295 unsigned, but -1 in a signed 32-bit count. The limit
              // in the message, 2147483647, is the largest such count.
              l.frames = 0xffffffffu;
              l.sampleBytes = 960;
          }) },
    { "an AIFF whose frames and SSND chunk run past the file's true end",
      { "hostile.aiff" },
      "hostile.aiff's header gives a data size beyond the file's end: its COMM chunk gives 96000 frames "
      "(192000 bytes) and the file holds 480 frames",
      aiffWhere (
          [] (AudioFileLayout& l)
          {
              l.frames = 96000;
              l.sampleBytes = 960;
              // The SSND size covers 8 bytes of offset and block size before the samples, then
              // 96000 frames of 2 bytes. The two chunks therefore agree with each other, and just
              // the file's real length, with 960 bytes or 480 frames of samples, shows the claim
              // to be wrong.
              l.dataSize = 8 + 192000;
          }) },
    { "a WAV data size past the file's true end",
      { "hostile.wav" },
      "hostile.wav's header gives a data size beyond the file's end: its data chunk gives 2147418112 bytes "
      "(1073709056 frames) and the file holds 480 frames",
      wavWhere ([] (AudioFileLayout& l) { l.dataSize = 0x7fff0000u; }) },
    { "a second fmt chunk that starts inside the RIFF chunk and ends past the file",
      { "fmt-past-the-riff-end.wav" },
      "fmt-past-the-riff-end.wav's fmt chunk gives a size of 40 bytes, past the file's end" },
    { "a WAV LIST chunk past the file's end",
      { "hostile.wav" },
      "hostile.wav's LIST chunk gives a size of 4294967280 bytes, past the file's end",
      wavWhere ([] (AudioFileLayout& l) { l.listSize = 0xfffffff0u; }) },
};

// Builds the same set of input files anew for each case, under the names the table's arguments
// use. A row that names a file must find it here or bring its own layout, except where its absence
// is the point.
class RendererRefuses : public ::testing::TestWithParam<BadInput>
{
protected:
    void SetUp() override
    {
        const auto guitar = pluckedPhrase ("0.05 A2 0.5 0.8\n", 48000.0);
        writeWav (scratch.file ("guitar.wav"), guitar, 48000.0);

        juce::AudioBuffer<float> silence (1, 48000);
        silence.clear();
        writeWav (scratch.file ("quiet.wav"), silence, 48000.0);
        // A well-formed file with no frames, unlike empty.wav, which has no bytes at all and is
        // refused with a different message.
        writeWav (scratch.file ("nosamples.wav"), juce::AudioBuffer<float> (1, 0), 48000.0);

        // The WAVE format tags 3, 7 and 0x11 stand for float, mu-law and IMA ADPCM, here at 64, 8
        // and 4 bits a sample.
        writeWavOfEncoding (scratch.file ("double.wav"), 3, 64, 8000);
        writeWavOfEncoding (scratch.file ("mulaw.wav"), 7, 8, 8000);
        writeWavOfEncoding (scratch.file ("adpcm.wav"), 0x11, 4, 8000);

        {
            // An AIFF-C header whose COMM chunk names the compression, over 8000 bytes.
            juce::FileOutputStream aifc (scratch.file ("mulaw.aiff"));
            aifc.write ("FORM", 4);
            // The FORM size leaves out its own 8-byte header: 4 for the form type, 8 + 24 for
            // COMM, 8 for the SSND header, 8 for its two leading fields and 8000 of samples, 8052
            // in all. Change a chunk below and this sum must follow.
            aifc.writeIntBigEndian (4 + 8 + 24 + 8 + 8 + 8000);
            // The form type and the first chunk's name stand side by side in the file, so one
            // write covers both.
            aifc.write ("AIFCCOMM", 8);
            // The fields that follow add up to this: 2 + 4 + 2 + 10 + 4 + 2 bytes.
            aifc.writeIntBigEndian (24);
            aifc.writeShortBigEndian (1); // channels
            // Mu-law takes one byte a sample, so 8000 mono frames match the 8000 bytes written
            // below.
            aifc.writeIntBigEndian (8000); // frames
            aifc.writeShortBigEndian (16); // bits, as decoded
            // AIFF stores its sample rate as an 80-bit extended float, hence ten bytes.
            const unsigned char rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
            aifc.write (rate48k, 10);
            aifc.write ("ulaw", 4);
            // A length byte of 0 and a pad byte, which keep the chunk's size even.
            aifc.writeShortBigEndian (0); // an empty compression name, padded
            aifc.write ("SSND", 4);
            aifc.writeIntBigEndian (8 + 8000);
            // The offset and then the block size, both 0: the samples start right after them.
            aifc.writeIntBigEndian (0);
            aifc.writeIntBigEndian (0);
            aifc.writeRepeatedByte (0, 8000);
        }

        // Found by the header fuzzer: the framework's reader took 9,225 channels from its second fmt chunk.
        juce::File (FRETLARK_HOSTILE_HEADERS)
            .getChildFile ("fmt-past-the-riff-end.wav")
            .copyFileTo (scratch.file ("fmt-past-the-riff-end.wav"));

        scratch.file ("empty.wav").create();
        scratch.file ("text.wav").replaceWithText ("Not a sound in here.\n");
        // A plain file where a folder would be needed, both as the parent in afile/out and as the
        // output of several inputs.
        scratch.file ("afile").replaceWithText ("a file, not a folder\n");
        // Nothing is put inside, so folder/guitar.wav does not exist. The case that names it
        // expects the clash of output names to be reported, not the missing file.
        scratch.file ("folder").createDirectory();

        // A header that promises far more than the file holds, while the
        // file's outer chunk tells its true size.
        writeWav (scratch.file ("liar.wav"), guitar, 48000.0);
        // This size lies below the near-maximum values that the input length tests expect to be
        // taken for a streaming header, so it must be refused, not read to the end with a warning.
        setWavDataSize (scratch.file ("liar.wav"), 0x7fff0000u);

        juce::MidiMessageSequence controllers;
        // One controller event and no note: the refusal has to come from the kind of file,
        // whatever it contains.
        controllers.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0.0);
        writeMidiFile (scratch.file ("controllers.mid"), controllers, 960);
    }

    ScratchFolder scratch;
};
} // namespace

// Checks the whole contract of a refusal for one row: status 1, a single line on standard error
// that starts with the tool's name and holds the row's message, nothing on standard output, and
// the same file names in the folder as before.
TEST_P (RendererRefuses, WithItsReasonOnOneLineOfStandardErrorAndLeavesNoOutputBehind)
{
    const auto& bad = GetParam();
    if (bad.input.has_value())
    {
        // Must come before the folder is listed below, or the input itself would count as a file
        // left behind.
        ASSERT_TRUE (fretlark::test::writeAudioFile (
            scratch.file (bad.arguments.front()).getFullPathName().toStdString(), *bad.input));
    }
    const auto before = scratch.fileNames();

    // Every output asked for, in front, so a case's last option stays last.
    const auto given = [&bad] (const char* option)
    { return std::find (bad.arguments.begin(), bad.arguments.end(), option) != bad.arguments.end(); };
    // For the case of --sound without a value this gives -o out --picture out.png guitar.wav
    // --sound. Were the defaults added at the end, --sound would be followed by -o and no longer
    // be the last word.
    std::vector<std::string> arguments;
    // The long name is not looked for. The case with --output other therefore gets -o out as well,
    // and that pair is what makes its output given twice.
    if (! given ("-o"))
        arguments.insert (arguments.end(), { "-o", "out" });
    // The case of several inputs with one picture name relies on this default, since its own
    // arguments ask for no picture. Rows with --pictures must not get it, or they could fail over
    // the picture name instead.
    if (! given ("--picture") && ! given ("--pictures"))
        arguments.insert (arguments.end(), { "--picture", "out.png" });
    arguments.insert (arguments.end(), bad.arguments.begin(), bad.arguments.end());

    const auto run = runRenderer (scratch.folder, arguments);

    EXPECT_EQ (run.exitCode, 1) << bad.what << " should fail with exit status 1";
    // Searching backwards from position 0 can match nowhere but at the start, so this tests for a
    // prefix.
    EXPECT_EQ (run.err.rfind ("fretlark-render: ", 0), 0u)
        << bad.what << ": the error should name the tool: " << run.err;
    EXPECT_NE (run.err.find (bad.message), std::string::npos)
        << bad.what << ": expected \"" << bad.message << "\" in: " << run.err;
    EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1)
        << bad.what << ": the error should be one line: " << run.err;
    EXPECT_EQ (run.out, "") << bad.what << " should print no summary";
    // Names alone are compared; a change to an existing file's contents would not show here.
    EXPECT_EQ (scratch.fileNames().joinIntoString (" "), before.joinIntoString (" "))
        << bad.what << " left files behind (an output or a temporary)";
}

INSTANTIATE_TEST_SUITE_P (
    BadInputs,
    RendererRefuses,
    ::testing::ValuesIn (badInputs),
    [] (const ::testing::TestParamInfo<BadInput>& testCase)
    {
        // GoogleTest takes letters, digits and underscores in a test name, and each name must be
        // unique. "a WAV rate of 13.7 MHz" is lowered, split at spaces and hyphens, capitalised
        // word by word and stripped of its point, which gives AWavRateOf137Mhz.
        auto name = juce::String (testCase.param.what).toLowerCase();
        juce::String result;
        for (const auto& word : juce::StringArray::fromTokens (name, " -", ""))
            result << word.substring (0, 1).toUpperCase() << word.substring (1);
        return result.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
    });
// A failure after some outputs are written (a full disk, say) cannot be
// provoked from outside, so the pending outputs are driven directly.
TEST (PendingOutputs, ARunThatFailsAfterWritingOneOutputLeavesNeitherItNorItsTemporary)
{
    ScratchFolder scratch;
    const auto audio = scratch.file ("out.wav");
    const auto midi = scratch.file ("out.mid");

    {
        // The inner scope ends without a commit, so the destructor is what has to clear up, as it
        // would when a run returns early.
        PendingOutputs outputs;
        juce::String error;
        ASSERT_TRUE (outputs.add (audio, error)) << error;
        ASSERT_TRUE (outputs.add (midi, error)) << error;

        juce::AudioBuffer<float> silence (1, 100);
        silence.clear();
        writeWav (outputs.temporaryFor (audio), silence, 48000.0);
        // Proves that there was something to remove; without it the empty folder below could be
        // the result of a write that never happened.
        ASSERT_TRUE (outputs.temporaryFor (audio).existsAsFile());
        // The MIDI file is never written: the run fails here.
    }

    EXPECT_EQ (scratch.fileNames().joinIntoString (" "), "") << "a failed run left files behind";
}

TEST (PendingOutputs, CommittedOutputsReplaceTheirTargetsAndNoTemporaryStays)
{
    ScratchFolder scratch;
    const auto midi = scratch.file ("out.mid");
    // Longer than the new contents, so a commit that wrote over the old file without cutting it
    // would leave old text after "new".
    midi.replaceWithText ("an older, longer file of the same name\n");

    // Still alive when the folder is checked, so commit() itself must have removed the temporary,
    // not the destructor.
    PendingOutputs outputs;
    juce::String error;
    ASSERT_TRUE (outputs.add (midi, error)) << error;
    ASSERT_TRUE (outputs.temporaryFor (midi).replaceWithText ("new"));
    ASSERT_TRUE (outputs.commit (error)) << error;

    EXPECT_EQ (midi.loadFileAsString(), "new");
    EXPECT_EQ (scratch.fileNames().joinIntoString (" "), "out.mid");
}
} // namespace fretlark::render::test
