#include "ParameterTable.h"

#include <cmath>

ParameterTable::ParameterTable (juce::AudioProcessorValueTreeState& state)
{
    for (int index = 0; index < parameterCount; ++index)
    {
        auto* found = state.getParameter (id (static_cast<Parameter> (index)));
        jassert (found != nullptr && found->getParameterIndex() == index);
        ranged[(size_t) index] = found;
    }
}

void ParameterTable::set (Parameter parameter, float plainValue)
{
    // NaN has no place in any range: the parameter keeps its value.
    if (std::isnan (plainValue))
        return;

    auto* target = ranged[(size_t) parameter];
    target->setValueNotifyingHost (target->convertTo0to1 (plainValue));
}

void ParameterTable::setNormalized (Parameter parameter, float normalisedValue)
{
    if (std::isnan (normalisedValue))
        return;

    ranged[(size_t) parameter]->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
}

float ParameterTable::normalized (Parameter parameter) const
{
    return ranged[(size_t) parameter]->getValue();
}

float ParameterTable::plain (Parameter parameter) const
{
    // The framework's value tree state converts the same way, so both read alike.
    const auto* from = ranged[(size_t) parameter];
    return from->convertFrom0to1 (from->getValue());
}
