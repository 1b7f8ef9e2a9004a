#pragma once

#include <juce_core/juce_core.h>

namespace fretlark::render
{
// What the tool tells its user, one whole line at a time even from several
// threads: notes on standard output, which --quiet leaves out, and warnings
// and errors on standard error, named for the tool (and the input they
// concern, when given).
class Messages
{
public:
    explicit Messages (bool quietRun) : quiet (quietRun) {}

    void note (const juce::String& text) const;
    void warning (const juce::String& text, const juce::String& input = {}) const;
    void error (const juce::String& text, const juce::String& input = {}) const;

private:
    bool quiet;
};
} // namespace fretlark::render
