#include "RenderTestSupport.h"

#include "FactorySounds.h"
#include "GeneratedNotes.h"
#include "ProcessorSetup.h"
#include "Render.h"

#include <gtest/gtest.h>

namespace fretlark::render::test
{
namespace
{
struct ExpectedNote
{
    const char* name;
    double pluckedAt; // seconds, as examples/phrase.txt has it
};

// The phrase's twelve plucks: the bend on G3 and the slide from D4 stay
// within their notes, as pitch bends, and the re-plucked B3 is two notes.
const ExpectedNote expectedNotes[] = {
    { "E2", 0.00 }, { "G2", 0.60 }, { "A2", 1.20 }, { "C3", 1.80 }, { "D3", 2.40 }, { "E3", 3.00 },
    { "G3", 3.50 }, { "B3", 5.60 }, { "B3", 6.00 }, { "D4", 6.40 }, { "E4", 7.60 }, { "G3", 8.20 },
};

// The largest bend, in semitones, sent while the note sounded.
double largestBend (const GeneratedNotes& generated, const GeneratedNote& note)
{
    double largest = 0.0;
    for (const auto& bend : generated.bends)
        if (bend.seconds > note.start && bend.seconds < note.start + note.length)
            largest = juce::jmax (largest, bend.semitones);
    return largest;
}
} // namespace

TEST (ExamplePhrase, SawbladeLeadWithBendsFindsEveryPluckedNoteAndFollowsTheBendAndTheSlide)
{
    constexpr double sampleRate = 48000.0;
    const auto phrase = pluckedPhrase (juce::File (FRETLARK_EXAMPLE_PHRASE).loadFileAsString(), sampleRate);

    // As scripts/demo renders it.
    RenderOptions options;
    options.sound = findFactorySound ("Sawblade Lead");
    options.settings = { { "bends", "on" } };

    QuillonProcessor processor;
    juce::String error;
    ASSERT_TRUE (setUpProcessor (processor, options, error)) << error;

    Rendering rendering;
    ASSERT_TRUE (render (processor, phrase, sampleRate, {}, options.blockSize, {}, rendering, error)) << error;
    const auto generated = collectNotes (rendering.generated, phrase.getNumSamples() / sampleRate, 2);

    juce::StringArray found;
    for (const auto& note : generated.notes)
        found.add (noteName (note.number) + " at " + juce::String (note.start, 3));

    ASSERT_EQ (generated.notes.size(), std::size (expectedNotes)) << "found: " << found.joinIntoString (", ");
    for (size_t i = 0; i < std::size (expectedNotes); ++i)
    {
        const auto& note = generated.notes[i];
        EXPECT_EQ (noteName (note.number), expectedNotes[i].name)
            << "note " << i << "; found: " << found.joinIntoString (", ");
        EXPECT_NEAR (note.start, expectedNotes[i].pluckedAt, 0.06)
            << expectedNotes[i].name << " should start soon after its pluck";
    }

    // G3 bent up by a whole tone; D4 slid up two frets.
    EXPECT_NEAR (largestBend (generated, generated.notes[6]), 2.0, 0.25) << "the bend on G3 should reach A3";
    EXPECT_NEAR (largestBend (generated, generated.notes[9]), 2.0, 0.25) << "the slide from D4 should reach E4";
    EXPECT_GT (generated.notes[8].velocity, generated.notes[7].velocity)
        << "the harder re-pluck of B3 should be the louder";
    EXPECT_GT (generated.notes[11].length, 2.0) << "the held G3 should sound for most of its three seconds";
}
} // namespace fretlark::render::test
