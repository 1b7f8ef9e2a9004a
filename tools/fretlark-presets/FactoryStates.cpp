/*
 * Captures each factory sound by applying it to a processor and saving that processor's state, and
 * separately reduces sound names to hyphenated slugs.
 */
#include "FactoryStates.h"

#include "FactorySoundBank.h"
#include "PluginProcessor.h"

namespace fretlark::presets
{
std::vector<FactoryState> factoryStates()
{
    std::vector<FactoryState> states;
    const auto& names = FactorySoundBank::names();

    for (int index = 0; index < names.size(); ++index)
    {
        // A fresh processor each time, so every other setting is its default.
        auto processor = std::make_unique<QuillonProcessor>();
        // The same index picks the name and the preset, so both lists must keep one order.
        processor->preset (index);

        FactoryState sound{ names[index], {} };
        processor->getStateInformation (sound.state);
        states.push_back (std::move (sound));
    }

    return states;
}

juce::String slugFor (const juce::String& name)
{
    juce::String slug;
    bool gap = false;

    for (const auto character : name.toLowerCase())
    {
        if (juce::CharacterFunctions::isLetterOrDigit (character))
        {
            // A gap is written only before a later letter or digit, so runs collapse and the ends
            // stay bare: " Dry - Pick 2!" gives "dry-pick-2".
            if (gap && slug.isNotEmpty())
                slug << '-';
            slug << juce::String::charToString (character);
            gap = false;
        }
        else
        {
            gap = true;
        }
    }

    return slug;
}
} // namespace fretlark::presets
