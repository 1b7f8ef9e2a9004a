/*
 * Gives access to the parameters by enum value, in plain units or in 0..1. The constructor looks
 * each one up once and records its type, so later calls need neither a search by id nor a
 * dynamic_cast. Writes go through the host notification, and reads come straight from the
 * parameter.
 */
#include "ParameterTable.h"

#include <cmath>

ParameterTable::ParameterTable (juce::AudioProcessorValueTreeState& state)
{
    for (int index = 0; index < parameterCount; ++index)
    {
        auto* found = state.getParameter (id (static_cast<Parameter> (index)));
        jassert (found != nullptr && found->getParameterIndex() == index);
        ranged[(size_t) index] = found;

        // The kind recorded here decides the static_cast in plain, so the two must stay in step. A
        // float parameter keeps the kind its slot started with.
        if (dynamic_cast<juce::AudioParameterInt*> (found) != nullptr)
            kinds[(size_t) index] = Kind::whole;
        else if (dynamic_cast<juce::AudioParameterChoice*> (found) != nullptr)
            kinds[(size_t) index] = Kind::choice;
        else if (dynamic_cast<juce::AudioParameterBool*> (found) != nullptr)
            kinds[(size_t) index] = Kind::toggle;
        else
            jassert (dynamic_cast<juce::AudioParameterFloat*> (found) != nullptr);
    }
}

void ParameterTable::set (Parameter parameter, float plainValue)
{
    // NaN has no place in any range: the parameter keeps its value.
    if (std::isnan (plainValue))
        return;

    auto* target = ranged[(size_t) parameter];
    // The conversion limits and snaps first: a cutoff of 20000 is set as 14000, and a transpose of
    // 3.6 as 4.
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
    auto* from = ranged[(size_t) parameter];
    switch (kinds[(size_t) parameter])
    {
        case Kind::whole: return (float) static_cast<juce::AudioParameterInt*> (from)->get();
        case Kind::choice: return (float) static_cast<juce::AudioParameterChoice*> (from)->getIndex();
        case Kind::toggle: return static_cast<juce::AudioParameterBool*> (from)->get() ? 1.0f : 0.0f;
        case Kind::number: break;
    }
    return static_cast<juce::AudioParameterFloat*> (from)->get();
}
