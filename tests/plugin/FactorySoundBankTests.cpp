#include "FactorySoundBank.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
TEST (FactorySoundBank, NamesFiveSoundsInTheChoosersOrder)
{
    const juce::StringArray expected { "Bass Beneath the Riff",
                                       "Sawblade Lead",
                                       "Midnight Arpeggio",
                                       "Synth Brass Picking",
                                       "Guitar + Sub Unison" };
    EXPECT_EQ (FactorySoundBank::names(), expected);
}

// Each sound, applied to fresh parameters, is the one in force and no other;
// an index past either end applies the sound at that end.
TEST (FactorySoundBank, EachSoundAppliedIsTheOneInForce)
{
    const auto count = FactorySoundBank::names().size();
    for (int index = -1; index <= count; ++index)
    {
        QuillonProcessor processor;
        ASSERT_EQ (FactorySoundBank::inForce (processor.parameterTable), -1) << "the defaults are no sound";

        FactorySoundBank::apply (index, processor.parameterTable);
        EXPECT_EQ (FactorySoundBank::inForce (processor.parameterTable), juce::jlimit (0, count - 1, index))
            << "sound " << index;

        processor.parameterTable.set (QuillonProcessor::cutoff, 14000.0f);
        EXPECT_EQ (FactorySoundBank::inForce (processor.parameterTable), -1) << "a changed sound " << index;
    }
}
} // namespace
