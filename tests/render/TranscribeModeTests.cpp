/*
 * Exercises the renderer's --transcribe mode from recording to output files. One test compares the
 * MIDI written for the example phrase with its known picks, one listens to the audio at both ends
 * of the mix control, and one checks the refusals. Each test works in its own scratch folder and
 * reads back only what the renderer wrote there.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

namespace fretlark::render::test
{
namespace
{
constexpr double rate = 48000.0;
} // namespace

TEST (TranscribeMode, TheExamplePhraseComesOutAsItsNotesAtTheirPicksWithBendsOnAndOff)
{
    ScratchFolder scratch;
    writeWav (scratch.file ("phrase.wav"),
              pluckedPhrase (juce::File (FRETLARK_EXAMPLE_PHRASE).loadFileAsString(), rate),
              rate);

    // Both passes must find the same notes at the same picks. Only the presence of pitch bends may
    // differ.
    for (const bool bends : { false, true })
    {
        SCOPED_TRACE (bends ? "bends on" : "bends off");
        const std::string output = bends ? "bent" : "straight";
        const auto run = runRenderer (scratch.folder,
                                      { "phrase.wav", "--transcribe", "--quiet", "-o", output, "--set",
                                        bends ? "bends=on" : "bends=off" });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        // The renderer adds .mid to the name given with -o, so the two passes write straight.mid
        // and bent.mid and do not overwrite each other.
        const auto generated = notesInFile (scratch.file (output + ".mid"), 2);
        // Every found note with its start, so that a failed count or pitch shows the whole result.
        juce::StringArray found;
        for (const auto& note : generated.notes)
            found.add (noteName (note.number) + " at " + juce::String (note.start, 4));
        // Must stop the test on a mismatch: the loop indexes both lists together, and the checks
        // below use fixed positions up to 11.
        ASSERT_EQ (generated.notes.size(), std::size (examplePhrasePicks)) << found.joinIntoString (", ");
        for (size_t i = 0; i < std::size (examplePhrasePicks); ++i)
        {
            EXPECT_EQ (noteName (generated.notes[i].number), examplePhrasePicks[i].name) << found.joinIntoString (", ");
            EXPECT_NEAR (generated.notes[i].start, examplePhrasePicks[i].pluckedAt, 0.005)
                << examplePhrasePicks[i].name << " should start within 5 ms of its pick";
        }

        EXPECT_EQ (generated.bent, bends) << "pitch bends only with bends on";
        if (bends)
        {
            // Bends are measured in semitones: G3 to A3 and D4 to E4 are two each. The positions 6
            // and 9 count from zero in the phrase, so changing the example phrase means changing
            // these too.
            EXPECT_NEAR (largestBend (generated, generated.notes[6]), 2.0, 0.15) << "the bend on G3 reaches A3";
            EXPECT_NEAR (largestBend (generated, generated.notes[9]), 2.0, 0.15) << "the slide from D4 reaches E4";
        }
        EXPECT_GT (generated.notes[8].velocity, generated.notes[7].velocity) << "the harder re-pick is the louder";
        EXPECT_GT (generated.notes[11].length, 2.5) << "the held G3 rings for most of its three seconds";
    }
}

TEST (TranscribeMode, TheSynthPlaysTheNotesOverTheGuitarAsMixSays)
{
    ScratchFolder scratch;
    // Two notes, picked at 0 and at 1 second. The second pick is where the synth's onset is
    // measured below.
    const auto guitar = pluckedPhrase ("0.0 A2 0.8 0.8\n1.0 E3 0.8 0.8\n", rate);
    writeWav (scratch.file ("guitar.wav"), guitar, rate);

    // With no tail the render should be as long as the guitar, which the sample by sample
    // comparison relies on.
    const auto dry = runRenderer (scratch.folder, { "guitar.wav", "--transcribe", "--quiet", "--tail", "0", "-o",
                                                    "dry", "--set", "mix=0", "--set", "output=0" });
    const auto synth = runRenderer (scratch.folder, { "guitar.wav", "--transcribe", "--quiet", "--tail", "0", "-o",
                                                      "synth", "--set", "mix=1" });
    ASSERT_EQ (dry.exitCode, 0) << dry.err;
    ASSERT_EQ (synth.exitCode, 0) << synth.err;

    double renderedRate = 0.0;
    const auto dryAudio = readWav (scratch.file ("dry.wav"), renderedRate);
    // A different length would make the loop below read past the end of one of the buffers.
    ASSERT_EQ (dryAudio.getNumSamples(), guitar.getNumSamples());
    // Keeps the largest deviation over the whole file, so one wrong sample is enough to fail.
    float difference = 0.0f;
    for (int n = 0; n < guitar.getNumSamples(); ++n)
        difference = juce::jmax (difference, std::abs (dryAudio.getSample (0, n) - guitar.getSample (0, n)));
    EXPECT_LT (difference, 1e-4f) << "mix 0 at 0 dB passes the guitar as it came";

    // The synth sounds from the pick of the second note, not once a live tracker has decided.
    const auto synthAudio = readWav (scratch.file ("synth.wav"), renderedRate);
    // At 48000 Hz the pick is sample 48000. The windows are 10 ms each: 47520 to 47999 just before
    // it, and 48240 to 48719, which is 5 to 15 ms after it.
    const auto pick = juce::roundToInt (1.0 * rate);
    EXPECT_LT (synthAudio.getMagnitude (0, pick - 480, 480), synthAudio.getMagnitude (0, pick + 240, 480))
        << "the synth's second note should rise within 15 ms of its pick";
}

// A transcription that finds nothing is a render without MIDI (NoMidiTests).
TEST (TranscribeMode, IsRefusedWithMidiInput)
{
    ScratchFolder scratch;
    juce::AudioBuffer<float> silence (1, 48000);
    silence.clear();
    writeWav (scratch.file ("silence.wav"), silence, rate);

    // No notes.mid exists in the folder, so the expected message also shows that the clash of
    // options is reported rather than the absent file.
    const auto withMidi = runRenderer (scratch.folder, { "--midi-in", "notes.mid", "--transcribe" });
    EXPECT_EQ (withMidi.exitCode, 1);
    EXPECT_NE (withMidi.err.find ("--transcribe reads guitar recordings"), std::string::npos) << withMidi.err;

    // The input is a good file here, which leaves the repeated option as the only reason to
    // refuse.
    const auto twice = runRenderer (scratch.folder, { "silence.wav", "--transcribe", "--transcribe" });
    EXPECT_EQ (twice.exitCode, 1);
    EXPECT_NE (twice.err.find ("--transcribe is given twice"), std::string::npos) << twice.err;

    // The folder must hold just the input written above, so neither refused run may leave an
    // output, not even an empty one.
    EXPECT_EQ (scratch.fileNames(), juce::StringArray ({ "silence.wav" })) << "nothing is left behind";
}
} // namespace fretlark::render::test
