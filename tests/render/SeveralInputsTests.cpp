/*
 * Runs the renderer on command lines that name more than one input file and checks its exit code,
 * its printed lines and the files it leaves. Each test writes synthesised guitar phrases into a
 * scratch folder, runs the renderer inside that folder, then reads back what came out. Where one
 * input's result must not depend on the others, the test renders the same input again alone and
 * compares the MIDI. The phrases and the sample rate are shared, so lengths in samples convert to
 * seconds with one constant.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace fretlark::render::test
{
namespace
{
// Used both to synthesise the phrases and to turn sample counts back into seconds, so the two must
// stay the same value.
constexpr double rate = 44100.0;

// The phrases differ in their notes and in their number of lines (two, one and three), so outputs
// swapped between inputs would show up when the MIDI is compared.
const char* const phrases[] = {
    "0.05 A2 0.5 0.8\n0.70 E3 0.5 0.7\n",
    "0.05 G3 0.4 0.5\n",
    "0.05 D3 0.3 0.9\n0.50 A3 0.3 0.4\n0.95 D4 0.3 0.6\n",
};

// Empty lines are dropped, so the size of the result is the number of lines with text and a
// trailing newline adds nothing.
std::vector<std::string> lines (const std::string& text)
{
    std::vector<std::string> result;
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.isNotEmpty())
            result.push_back (line.toStdString());
    return result;
}
} // namespace

TEST (SeveralInputs, RenderInParallelEachToItsOwnOutputsAsIfAloneAndAFailureStopsNoOther)
{
    ScratchFolder scratch;
    std::vector<std::string> arguments;
    for (size_t i = 0; i < std::size (phrases); ++i)
    {
        const auto name = "take" + std::to_string (i + 1) + ".wav";
        writeWav (scratch.file (name), pluckedPhrase (phrases[i], rate), rate);
        arguments.push_back (name);
        // The missing file goes second, right after take1, so good inputs stand on both sides of
        // the failure and two of them still have to render after it.
        if (i == 0)
            arguments.push_back ("missing.wav");
    }
    scratch.file ("rendered").createDirectory();
    arguments.insert (arguments.end(), { "-o", "rendered", "--pictures", "--jobs", "3", "--sound", "2" });

    const auto run = runRenderer (scratch.folder, arguments);

    EXPECT_EQ (run.exitCode, 1) << "one input was missing, so the run should say it failed";
    const auto summaries = lines (run.out);
    ASSERT_EQ (summaries.size(), 3u) << "one summary line per rendered file:\n" << run.out;
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the line begins with the name. The missing input prints no summary, so line i belongs to
    // take i + 1.
    for (size_t i = 0; i < summaries.size(); ++i)
        EXPECT_EQ (summaries[i].rfind ("take" + std::to_string (i + 1) + ".wav: ", 0), 0u)
            << "the lines should come in the order the inputs were given:\n"
            << run.out;
    EXPECT_NE (run.err.find ("fretlark-render: missing.wav: "), std::string::npos) << run.err;
    // The total counts the missing input too: three phrases and one failure make 4.
    EXPECT_NE (run.err.find ("1 of 4 files failed"), std::string::npos) << run.err;

    // Three rendered inputs with three files each make 9; only files directly in the folder are
    // counted.
    EXPECT_EQ (scratch.file ("rendered").getNumberOfChildFiles (juce::File::findFiles), 9)
        << "each rendered input should leave its WAV, MIDI and PNG file, and the missing one nothing";

    // Each file alone, the single-file way, gives the same MIDI.
    for (size_t i = 0; i < std::size (phrases); ++i)
    {
        const auto name = "take" + std::to_string (i + 1);
        // With a single input the name after -o is the stem of the outputs, as in take1-alone.mid,
        // while the run above put take1-fretlark.mid into the folder. The sound is the same in
        // both runs, so only the company differs.
        const auto alone = runRenderer (scratch.folder, { name + ".wav", "-o", name + "-alone", "--sound", "2" });
        ASSERT_EQ (alone.exitCode, 0) << alone.err;
        EXPECT_EQ (midiEvents (scratch.file ("rendered/" + name + "-fretlark.mid")),
                   midiEvents (scratch.file (name + "-alone.mid")))
            << name << " rendered beside others differs from " << name << " rendered alone";
    }
}

TEST (SeveralInputs, AllSucceedingExitsWithZero)
{
    ScratchFolder scratch;
    writeWav (scratch.file ("a.wav"), pluckedPhrase (phrases[0], rate), rate);
    writeWav (scratch.file ("b.wav"), pluckedPhrase (phrases[1], rate), rate);

    const auto run = runRenderer (scratch.folder, { "a.wav", "b.wav" });

    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (lines (run.out).size(), 2u) << run.out;
    EXPECT_TRUE (scratch.file ("a-fretlark.mid").existsAsFile() && scratch.file ("b-fretlark.mid").existsAsFile())
        << "without --output the outputs go to the current folder";
}

// Each input's processor is set up on a thread of the run's own, where the
// framework's copy of a parameter lags: what the renderer reads back of its
// settings must be the values in force.
TEST (SeveralInputs, EveryInputRendersWithTheSettingsGiven)
{
    ScratchFolder scratch;
    writeWav (scratch.file ("a.wav"), pluckedPhrase (phrases[0], rate), rate);
    writeWav (scratch.file ("b.wav"), pluckedPhrase (phrases[1], rate), rate);

    const auto run = runRenderer (scratch.folder,
                                  { "a.wav", "b.wav", "--jobs", "2", "--set", "release=2000", "--set", "midiOut=off" });

    ASSERT_EQ (run.exitCode, 0) << run.err;
    for (const auto* name : { "a", "b" })
    {
        double inputRate = 0.0, outputRate = 0.0;
        const auto input = readWav (scratch.file (juce::String (name) + ".wav"), inputRate);
        const auto output = readWav (scratch.file (juce::String (name) + "-fretlark.wav"), outputRate);
        // A level that decays exponentially with a 2 s time constant needs 2 * ln(1000), about
        // 13.816 s, to fall to a thousandth. At 44100 Hz that is about 609264 extra samples, and
        // the tolerance of 0.001 s allows some 44 either way.
        EXPECT_NEAR ((output.getNumSamples() - input.getNumSamples()) / rate, 2.0 * std::log (1000.0), 0.001)
            << name << "'s tail is not the 2 s release's";
    }
    for (const auto* name : { "a.wav: warning", "b.wav: warning" })
    {
        const auto warning = lines (run.err);
        EXPECT_TRUE (std::any_of (warning.begin(),
                                  warning.end(),
                                  [name] (const std::string& line) {
                                      return line.find (name) != std::string::npos
                                             && line.find ("MIDI output is off") != std::string::npos;
                                  }))
            << "each input should say its MIDI output is off: " << run.err;
    }
}
} // namespace fretlark::render::test
