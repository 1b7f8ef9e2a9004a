#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The framework wants its message manager alive while processors and
// parameters exist.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
