// The synth's level at a note change: a legato change or a re-pick must not
// step the output, however different the two notes' levels.

#include "EngineTestSupport.h"

#include <algorithm>
#include <functional>

namespace quillon::test
{
namespace
{

// Checks that the synth's output moves smoothly when a second note replaces a first one of very
// different loudness. Each case holds a function that plays both notes on the rig and appends one
// synth value per rig sample to a vector. The test uses the second note-on's sample number as an
// index into that vector, so the recording must begin at the rig's first sample and skip none. It
// then compares the largest jump around the change with the largest one well inside the notes.
struct NoteChange
{
    const char* behaviour;
    int source; // 0 guitar, 1 MIDI input
    // Plays the first note, then makes the change; the rig records the synth.
    std::function<void (EngineRig&, std::vector<float>&)> play;
};

// Runs the rig for a number of milliseconds and keeps every synth sample.
void keyHeld (EngineRig& rig, std::vector<float>& synth, double milliseconds)
{
    // One sample is run per pass because rig.synth is read after each run; a longer run would add
    // a single value for many samples. The guitar input stays at zero, so the pressed keys alone
    // make the sound.
    for (int n = rig.samples (milliseconds); n > 0; --n)
    {
        rig.run (1, [] (int) { return 0.0f; });
        synth.push_back (rig.synth);
    }
}

void guitarPlays (EngineRig& rig, std::vector<float>& synth, double milliseconds, float level, float pitch)
{
    for (int n = rig.samples (milliseconds); n > 0; --n)
    {
        rig.play (1, level, pitch);
        synth.push_back (rig.synth);
    }
}

// Looks at sample pairs whose later member lies in [from, to). The start is raised to 1 because
// sample n - 1 is read, the end is cut to the recording's length, and an empty range gives 0.
float largestStep (const std::vector<float>& synth, int from, int to)
{
    float largest = 0.0f;

    for (int n = std::max (from, 1); n < std::min (to, (int) synth.size()); ++n)
        largest = std::max (largest, std::abs (synth[(size_t) n] - synth[(size_t) n - 1]));

    return largest;
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages.
void PrintTo (const NoteChange& change, std::ostream* os) { *os << change.behaviour; }

class EngineNoteChangeLevel : public ::testing::TestWithParam<NoteChange>
{
protected:
    void TearDown() override { EXPECT_TRUE (followsNoteDiscipline (rig.events)); }

    EngineRig rig;
};

TEST_P (EngineNoteChangeLevel, GlidesToTheNewLevelWithoutAStep)
{
    const auto& change = GetParam();
    rig.controls.source = change.source;
    rig.controls.shape = 2; // a sine's own steps are small, so a step in its level shows
    std::vector<float> synth;
    change.play (rig, synth);

    const auto noteOns = rig.eventsOfType (Event::noteOn);
    // Must stop the test on a wrong count, because noteOns[1] is read next.
    ASSERT_EQ (noteOns.size(), 2u) << "the fixture should play two notes";
    const int at = noteOns[1].sample;
    // Samples per millisecond, 48 at 48 kHz. With the second note-on at sample 7200, the inside
    // windows are 4320 to 6960 and 11040 to 13920, and the window at the change is 7152 to 8160.
    const int ms = rig.samples (1.0);

    // Inside the notes: well after the first note's attack and after the
    // second's glide has settled.
    const float inside =
        std::max (largestStep (synth, at - 60 * ms, at - 5 * ms), largestStep (synth, at + 80 * ms, at + 140 * ms));
    const float atChange = largestStep (synth, at - ms, at + 20 * ms);

    // Silence would make the limit below zero and the ratio in its message a division by zero.
    ASSERT_GT (inside, 0.0f) << "the notes should sound";
    // The louder note has the larger steps and so sets the limit, whether it comes first or
    // second.
    EXPECT_LT (atChange, 1.5f * inside) << "the largest step at the change is " << atChange / inside
                                        << " times the largest inside the notes";
    // A level that never moved would also be free of steps, so the played level must reach the new
    // note's to within 0.1 %.
    EXPECT_NEAR (rig.engine.playedLevel, rig.engine.noteLevel, 1e-3f * rig.engine.noteLevel)
        << "the new note should sound at its own level once the glide is over";
}

INSTANTIATE_TEST_SUITE_P (AtLegatoChangesAndRepicks,
                          EngineNoteChangeLevel,
                          ::testing::Values (NoteChange{ "a soft key then a loud legato key",
                                                         1,
                                                         [] (EngineRig& rig, std::vector<float>& synth)
                                                         {
                                                             rig.pressKey (45, 25);
                                                             keyHeld (rig, synth, 150.0);
                                                             // Key 45 has not been released, which makes this
                                                             // change legato.
                                                             rig.pressKey (52, 127);
                                                             keyHeld (rig, synth, 150.0);
                                                         } },
                                             NoteChange{ "a loud key then a soft legato key",
                                                         1,
                                                         [] (EngineRig& rig, std::vector<float>& synth)
                                                         {
                                                             rig.pressKey (52, 127);
                                                             keyHeld (rig, synth, 150.0);
                                                             rig.pressKey (45, 20);
                                                             keyHeld (rig, synth, 150.0);
                                                         } },
                                             NoteChange{ "the same key struck again harder",
                                                         1,
                                                         [] (EngineRig& rig, std::vector<float>& synth)
                                                         {
                                                             rig.pressKey (57, 20);
                                                             keyHeld (rig, synth, 150.0);
                                                             rig.pressKey (57, 120);
                                                             keyHeld (rig, synth, 150.0);
                                                         } },
                                             NoteChange{ "a soft string picked again hard",
                                                         0,
                                                         [] (EngineRig& rig, std::vector<float>& synth)
                                                         {
                                                             guitarPlays (rig, synth, 150.0, 0.02f, 45.0f);
                                                             // The pitch stays at 45, so the jump in level from
                                                             // 0.02 to 0.5 has to bring the second note-on. That
                                                             // comes some time after the attack, and 200 ms leave
                                                             // room for the window that ends 140 ms after it.
                                                             guitarPlays (rig, synth, 200.0, 0.5f, 45.0f);
                                                         } },
                                             NoteChange{ "a soft note then a hard legato note",
                                                         0,
                                                         [] (EngineRig& rig, std::vector<float>& synth)
                                                         {
                                                             guitarPlays (rig, synth, 150.0, 0.02f, 45.0f);
                                                             guitarPlays (rig, synth, 200.0, 0.5f, 52.0f);
                                                         } }),
                          [] (const auto& c) { return testName (c.param.behaviour); });

} // namespace
} // namespace quillon::test
