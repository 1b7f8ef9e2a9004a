/*
 * Formats messages and writes them to the standard streams under one lock shared by the whole
 * process, so separate Messages objects cannot interleave their text.
 */
#include "Messages.h"

#include <iostream>
#include <mutex>

namespace fretlark::render
{
namespace
{
std::mutex& outputLock()
{
    static std::mutex lock;
    return lock;
}

void print (std::ostream& stream, const juce::String& text)
{
    const std::scoped_lock hold (outputLock());
    stream << text << std::flush;
}

juce::String toolLine (const juce::String& kind, const juce::String& text, const juce::String& input)
{
    // A warning about a.wav reads "fretlark-render: a.wav: warning: ..."; an error passes an empty
    // kind.
    return "fretlark-render: " + (input.isEmpty() ? juce::String() : input + ": ") + kind + text + "\n";
}
} // namespace

void Messages::note (const juce::String& text) const
{
    // Printed as given: the caller supplies the line end.
    if (! quiet)
        print (std::cout, text);
}

void Messages::warning (const juce::String& text, const juce::String& input) const
{
    print (std::cerr, toolLine ("warning: ", text, input));
}

void Messages::error (const juce::String& text, const juce::String& input) const
{
    print (std::cerr, toolLine ({}, text, input));
}
} // namespace fretlark::render
