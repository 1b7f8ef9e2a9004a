#include "CommandLine.h"

#include <juce_events/juce_events.h>

#include <iostream>

juce::JUCEApplicationBase* juce_CreateApplication();

// The command line is answered before the framework starts, so --help and
// --version work without a display and never open one.
int main (int argc, char* argv[])
{
    if (const auto status = fretlark::standalone::answerCommandLine (argc, argv, std::cout, std::cerr))
        return *status;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
