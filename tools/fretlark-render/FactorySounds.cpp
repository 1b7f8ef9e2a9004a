/*
 * Turns a sound's name or its number counted from 1 into an index counted from 0.
 */
#include "FactorySounds.h"

#include "FactorySoundBank.h"

namespace fretlark::render
{
const juce::StringArray& factorySoundNames()
{
    return FactorySoundBank::names();
}

std::optional<int> findFactorySound (const juce::String& nameOrNumber)
{
    const auto text = nameOrNumber.trim();
    const auto& names = factorySoundNames();

    // Digits alone are taken as a number and never looked up as a name: "3" gives index 2, "0"
    // gives nothing.
    if (text.isNotEmpty() && text.containsOnly ("0123456789"))
    {
        const auto number = text.getLargeIntValue();
        if (number >= 1 && number <= names.size())
            return (int) number - 1;
        return std::nullopt;
    }

    const auto index = names.indexOf (text, true);
    return index >= 0 ? std::optional<int> (index) : std::nullopt;
}
} // namespace fretlark::render
