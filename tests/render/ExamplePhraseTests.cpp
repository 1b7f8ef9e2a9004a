/*
 * Renders the example phrase inside the test process with a factory sound and bends turned on,
 * then compares the generated notes with the list of known picks. Options go to the processor
 * first, the render fills the MIDI, and collectNotes turns that into notes with start, length and
 * velocity. Names and start times are checked for the whole list, bends, loudness and length for
 * single notes.
 */
#include "RenderTestSupport.h"

#include "FactorySounds.h"
#include "ProcessorSetup.h"
#include "Render.h"

#include <gtest/gtest.h>

namespace fretlark::render::test
{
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

    // Has to stop the test on a mismatch: the loop and the fixed indices up to 11 below would
    // otherwise read past the end of the notes.
    ASSERT_EQ (generated.notes.size(), std::size (examplePhrasePicks)) << "found: " << found.joinIntoString (", ");
    for (size_t i = 0; i < std::size (examplePhrasePicks); ++i)
    {
        const auto& note = generated.notes[i];
        EXPECT_EQ (noteName (note.number), examplePhrasePicks[i].name)
            << "note " << i << "; found: " << found.joinIntoString (", ");
        // Allows 60 ms either way, in seconds.
        EXPECT_NEAR (note.start, examplePhrasePicks[i].pluckedAt, 0.06)
            << examplePhrasePicks[i].name << " should start soon after its pluck";
    }

    // G3 bent up by a whole tone; D4 slid up two frets.
    EXPECT_NEAR (largestBend (generated, generated.notes[6]), 2.0, 0.25) << "the bend on G3 should reach A3";
    // D4 to E4 is two semitones, the unit of the bend; a quarter of a semitone is allowed.
    EXPECT_NEAR (largestBend (generated, generated.notes[9]), 2.0, 0.25) << "the slide from D4 should reach E4";
    // Indices count from 0, so these are the eighth and ninth notes.
    EXPECT_GT (generated.notes[8].velocity, generated.notes[7].velocity)
        << "the harder re-pluck of B3 should be the louder";
    EXPECT_GT (generated.notes[11].length, 2.0) << "the held G3 should sound for most of its three seconds";
}
} // namespace fretlark::render::test
