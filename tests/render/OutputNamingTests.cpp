/*
 * Checks which files the render tool writes for given names, and that it refuses to write over
 * files it did not make from the same input. Each table entry sets up a scratch folder, runs the
 * tool one or more times and judges the last run. Snapshots of the folder's names and contents,
 * taken just before and after that run, show what was added or changed. A refused run must leave
 * the two snapshots equal; a successful one must add exactly the listed files and change nothing
 * but earlier outputs.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace fretlark::render::test
{
namespace
{
constexpr double rate = 48000.0;
// Plain text, even in files named .wav, .mid or .png: these files are there to be compared byte
// for byte, not to be rendered.
constexpr auto usersOwn = "a recording of the user's own";

// What a scratch folder holds before a run: guitar recordings to render,
// files of the user's that no run may touch, folders and links.
struct Present
{
    // A link points at guitar.wav in the same folder, so an entry of that kind needs a guitar.wav
    // beside it.
    enum Kind
    {
        guitar,
        usersFile,
        folder,
        linkToGuitar
    };
    const char* name;
    Kind kind;
};

// One scenario. The present entries are made in list order, so a folder stands before the files
// inside it, as "other" does before "other/guitar.wav". runs must hold at least one argument list,
// because the last is taken with back().
struct Naming
{
    const char* what;
    std::vector<Present> present;
    std::vector<std::vector<std::string>> runs; // the last one is checked, the earlier ones must succeed
    std::vector<const char*> written; // every file the last run adds, when it succeeds
    const char* refusal; // in the error when the last run is refused, else null
};

// Since written lists only names that are new, a repeated run lists less than it writes: the
// second run to "mine" finds mine.wav and mine.mid in place and adds just mine.png. Refused cases
// leave written empty and give a part of the error instead. In the names, just a known extension
// is taken off: guitar.v2.wav gives guitar.v2-fretlark.wav, while "song.v2" keeps its ".v2" and
// gives song.v2.wav.
const Naming namings[] = {
    { "a dotted input beside the undotted recording keeps its whole name",
      { { "guitar.v2.wav", Present::guitar }, { "guitar.wav", Present::usersFile } },
      { { "guitar.v2.wav" } },
      { "guitar.v2-fretlark.wav", "guitar.v2-fretlark.mid" },
      nullptr },
    { "dotted inputs into a folder each keep their own outputs",
      { { "take.1.wav", Present::guitar }, { "take.2.wav", Present::guitar }, { "od", Present::folder } },
      { { "take.1.wav", "take.2.wav", "--output", "od" } },
      { "od/take.1-fretlark.wav", "od/take.1-fretlark.mid", "od/take.2-fretlark.wav", "od/take.2-fretlark.mid" },
      nullptr },
    { "an output name keeps its dots",
      { { "guitar.wav", Present::guitar } },
      { { "guitar.wav", "-o", "song.v2" } },
      { "song.v2.wav", "song.v2.mid" },
      nullptr },
    { "an output name keeps its dots and spaces",
      { { "guitar.wav", Present::guitar } },
      { { "guitar.wav", "-o", "take 1.5 final" } },
      { "take 1.5 final.wav", "take 1.5 final.mid" },
      nullptr },
    { "a typed .wav is the extension of both outputs",
      { { "guitar.wav", Present::guitar } },
      { { "guitar.wav", "-o", "out.wav" } },
      { "out.wav", "out.mid" },
      nullptr },
    { "a typed .mid is the extension of both outputs, in either case",
      { { "guitar.wav", Present::guitar } },
      { { "guitar.wav", "-o", "out.MID", "--pictures" } },
      { "out.wav", "out.mid", "out.png" },
      nullptr },
    { "an input without an audio extension keeps its whole name",
      { { "take.1", Present::guitar } },
      { { "take.1" } },
      { "take.1-fretlark.wav", "take.1-fretlark.mid" },
      nullptr },
    { "pictures go beside the outputs under the same name",
      { { "guitar.v2.wav", Present::guitar } },
      { { "guitar.v2.wav", "--pictures" } },
      { "guitar.v2-fretlark.wav", "guitar.v2-fretlark.mid", "guitar.v2-fretlark.png" },
      nullptr },
    { "a render run again replaces its own earlier outputs",
      { { "guitar.wav", Present::guitar } },
      { { "guitar.wav" }, { "guitar.wav" } },
      {},
      nullptr },
    { "a render run again to a name of its own replaces that render",
      { { "guitar.wav", Present::guitar } },
      { { "guitar.wav", "-o", "mine" }, { "guitar.wav", "-o", "mine", "--pictures" } },
      { "mine.png" },
      nullptr },
    { "an output over a recording of the user's is refused",
      { { "guitar.v2.wav", Present::guitar }, { "guitar.wav", Present::usersFile } },
      { { "guitar.v2.wav", "-o", "guitar" } },
      {},
      "guitar.wav already exists and is no earlier output of guitar.v2.wav" },
    { "a MIDI file of the user's beside the output name is refused",
      { { "guitar.wav", Present::guitar }, { "out.mid", Present::usersFile } },
      { { "guitar.wav", "-o", "out" } },
      {},
      "out.mid already exists and is no earlier output of guitar.wav" },
    { "a picture over a file of the user's is refused",
      { { "guitar.wav", Present::guitar }, { "drawing.png", Present::usersFile } },
      { { "guitar.wav", "--picture", "drawing.png" } },
      {},
      "drawing.png already exists and is no earlier output of guitar.wav" },
    { "an output over another input's render is refused",
      { { "a.wav", Present::guitar }, { "b.wav", Present::guitar } },
      { { "a.wav", "-o", "out" }, { "b.wav", "-o", "out" } },
      {},
      "out.wav already exists and is no earlier output of b.wav" },
    { "an output that is the input is refused",
      { { "guitar.wav", Present::guitar } },
      { { "guitar.wav", "-o", "guitar" } },
      {},
      "would overwrite the input" },
    { "an output that reaches the input through a link is refused",
      { { "guitar.wav", Present::guitar }, { "link.wav", Present::linkToGuitar } },
      { { "guitar.wav", "-o", "link" } },
      {},
      "would overwrite the input" },
    { "an output that is another input of the batch is refused",
      { { "guitar.wav", Present::guitar }, { "guitar-fretlark.wav", Present::guitar } },
      { { "guitar.wav", "guitar-fretlark.wav" } },
      {},
      "would overwrite the input" },
    { "two inputs of one name from two folders are refused",
      { { "guitar.wav", Present::guitar }, { "other", Present::folder }, { "other/guitar.wav", Present::guitar } },
      { { "guitar.wav", "other/guitar.wav" } },
      {},
      "would both write" },
    { "one input given twice is refused",
      { { "guitar.wav", Present::guitar } },
      { { "guitar.wav", "./guitar.wav" } },
      {},
      "would both write" },
};

void makePresent (const ScratchFolder& scratch, const Present& present)
{
    const auto file = scratch.file (present.name);
    switch (present.kind)
    {
        case Present::guitar: writeWav (file, pluckedPhrase ("0.05 A2 0.3 0.8\n", rate), rate); break;
        case Present::usersFile: ASSERT_TRUE (file.replaceWithText (usersOwn)); break;
        case Present::folder: ASSERT_TRUE (file.createDirectory()); break;
        // JUCE calls this on the target and takes the link to be made as the argument, so file is
        // the new link; false means that nothing already there is replaced.
        case Present::linkToGuitar: ASSERT_TRUE (scratch.file ("guitar.wav").createSymbolicLink (file, false)); break;
    }
}

// Every file in the folder and below, with its contents.
std::map<juce::String, juce::MemoryBlock> contents (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    // Searches subfolders but lists files only, so an empty folder does not show up in a snapshot.
    // Indexing the map creates the entry before the file is loaded, so an empty file is listed
    // too. Keys are relative paths such as "od/take.1-fretlark.wav", the form the table uses.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        entry.getFile().loadFileAsData (files[entry.getFile().getRelativePathFrom (folder)]);
    return files;
}
} // namespace

TEST (OutputNaming, OutputsAreNamedByAddingToTheNameAndNeverReplaceAFileTheRunWasNotAskedFor)
{
    for (const auto& naming : namings)
    {
        // Names the scenario in a failure message, which the shared loop would otherwise not tell
        // apart. The ASSERTs below leave the whole test, so scenarios after such a failure are not
        // run.
        SCOPED_TRACE (naming.what);
        ScratchFolder scratch;
        for (const auto& present : naming.present)
            makePresent (scratch, present);

        // Runs all but the last list. With a single run, 0 + 1 < 1 is false and the loop is
        // skipped.
        for (size_t i = 0; i + 1 < naming.runs.size(); ++i)
        {
            const auto earlier = runRenderer (scratch.folder, naming.runs[i]);
            ASSERT_EQ (earlier.exitCode, 0) << "an earlier run failed: " << earlier.err;
        }
        // Taken after the earlier runs, so that their outputs count as files already present and
        // not as ones the checked run added.
        const auto before = contents (scratch.folder);

        const auto run = runRenderer (scratch.folder, naming.runs.back());
        const auto after = contents (scratch.folder);

        // The whole folder is compared, not just the file in the way. In a batch, a clash over one
        // output must therefore stop the run before it has written anything for the other inputs.
        if (naming.refusal != nullptr)
        {
            EXPECT_EQ (run.exitCode, 1) << "the run should have been refused";
            EXPECT_NE (run.err.find (naming.refusal), std::string::npos)
                << "expected \"" << naming.refusal << "\" in: " << run.err;
            EXPECT_TRUE (before == after) << "a refused run changed the folder";
            continue;
        }

        ASSERT_EQ (run.exitCode, 0) << run.err;
        std::vector<juce::String> added;
        // The map is walked in key order, so added comes out sorted; expected is sorted with the
        // same string comparison, and the order in the table does not matter.
        for (const auto& [name, data] : after)
            if (before.count (name) == 0)
                added.push_back (name);
        std::vector<juce::String> expected (naming.written.begin(), naming.written.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (added, expected) << "the run wrote other files than the ones it names";

        for (const auto& [name, data] : before)
        {
            // A file counts as replaced when it is in both snapshots with different bytes. A
            // repeated render that gives identical bytes passes as well.
            const auto replaced = after.count (name) > 0 && ! (after.at (name) == data);
            // The names that earlier runs in the table produce, by default or with "-o mine". A
            // new scenario that repeats a render under another name has to be let through here.
            const auto ours = name.contains ("-fretlark.") || name.startsWith ("mine.");
            EXPECT_TRUE (! replaced || ours) << name << " was written over";
        }
    }
}
} // namespace fretlark::render::test
