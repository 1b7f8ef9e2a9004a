/*
 * Puts the result of a finished render into words, either as a report of several lines or as one
 * line. Both forms build on the same small helpers, so counts, lengths and speed read alike in
 * each. The functions only format what they are handed and return the text; printing it is left to
 * the caller.
 */
#include "Summary.h"

namespace fretlark::render
{
namespace
{
juce::String noteCount (const GeneratedNotes& generated)
{
    const auto count = (int) generated.notes.size();
    return juce::String (count) + (count == 1 ? " note" : " notes") + " found"
           + (generated.bent ? ", with pitch bends" : "");
}

// "11.8 s", or "2.5 s and a 2.0 s tail" when the output ran on past the input.
juce::String lengthText (const RunFacts& facts)
{
    // The tail is not stored but worked out: 4.5 s rendered from a 2.5 s input leaves 2.0 s.
    const auto tail = facts.renderedSeconds - facts.inputSeconds;
    return juce::String (facts.inputSeconds, 1) + " s"
           + (tail > 0.0 ? " and a " + juce::String (tail, 1) + " s tail" : juce::String());
}

// Divides by secondsTaken, so callers first check that it is above zero. 12 s rendered in 0.5 s
// reads "24.0 x real time".
juce::String speed (const RunFacts& facts)
{
    return juce::String (facts.renderedSeconds / facts.secondsTaken, 1) + " x real time";
}
} // namespace

juce::String summaryText (const GeneratedNotes& generated, const RunFacts& facts, bool withNoteTable)
{
    // With no notes the table's heading and the colon before it are left out too.
    const auto listed = withNoteTable && ! generated.notes.empty();

    juce::String text;
    text << "Rendered " << facts.input << " (" << lengthText (facts) << ") with " << facts.settings << "\n"
         << noteCount (generated) << (listed ? ":" : "") << "\n";

    if (listed)
    {
        // The spacing of this heading goes with the padding widths below, 4, 11, 13 and 11, so
        // change them together.
        text << "  note    start (s)   length (s)   velocity\n";
        for (const auto& note : generated.notes)
            text << "  " << noteName (note.number).paddedRight (' ', 4)
                 << juce::String (note.start, 3).paddedLeft (' ', 11)
                 << juce::String (note.length, 3).paddedLeft (' ', 13)
                 << juce::String (note.velocity).paddedLeft (' ', 11) << "\n";
    }

    for (const auto& file : facts.written)
        text << "Wrote " << file << "\n";

    if (facts.secondsTaken > 0.0)
        text << "Processing ran at " << speed (facts) << " (" << juce::String (facts.secondsTaken, 3) << " s for "
             << juce::String (facts.renderedSeconds, 1) << " s)\n";

    return text;
}

juce::String summaryLine (const GeneratedNotes& generated, const RunFacts& facts)
{
    // Paths are cut to file names to keep the line short. juce::File expects absolute paths, so
    // facts.written should hold full ones.
    juce::StringArray names;
    for (const auto& file : facts.written)
        names.add (juce::File (file).getFileName());

    juce::String line;
    line << facts.input << ": " << lengthText (facts) << ", " << noteCount (generated) << "; wrote "
         << names.joinIntoString (", ");
    if (facts.secondsTaken > 0.0)
        line << " (" << speed (facts) << ")";
    return line + "\n";
}
} // namespace fretlark::render
