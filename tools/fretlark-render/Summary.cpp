#include "Summary.h"

namespace fretlark::render
{
juce::String summaryText (const GeneratedNotes& generated, const RunFacts& facts)
{
    const auto count = (int) generated.notes.size();

    juce::String text;
    text << "Rendered " << facts.input << " (" << juce::String (facts.inputSeconds, 1) << " s) with " << facts.settings
         << "\n"
         << count << (count == 1 ? " note" : " notes") << " found" << (generated.bent ? ", with pitch bends" : "")
         << (count > 0 ? ":" : "") << "\n";

    if (count > 0)
        text << "  note    start (s)   length (s)   velocity\n";

    for (const auto& note : generated.notes)
        text << "  " << noteName (note.number).paddedRight (' ', 4) << juce::String (note.start, 3).paddedLeft (' ', 11)
             << juce::String (note.length, 3).paddedLeft (' ', 13) << juce::String (note.velocity).paddedLeft (' ', 11)
             << "\n";

    for (const auto& file : facts.written)
        text << "Wrote " << file << "\n";

    if (facts.secondsTaken > 0.0)
        text << "Processing ran at " << juce::String (facts.inputSeconds / facts.secondsTaken, 1) << " x real time ("
             << juce::String (facts.secondsTaken, 3) << " s for " << juce::String (facts.inputSeconds, 1) << " s)\n";

    return text;
}
} // namespace fretlark::render
