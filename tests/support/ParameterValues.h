#pragma once

// The plain values of all parameters at once, for the saved-state and
// factory-sound tests, which compare whole parameter sets.

#include "PluginProcessor.h"

#include <array>

using PlainValues = std::array<float, QuillonProcessor::parameterCount>;

inline PlainValues plainValues (const QuillonProcessor& processor)
{
    PlainValues values {};
    for (int index = 0; index < QuillonProcessor::parameterCount; ++index)
    {
        const auto parameter = static_cast<QuillonProcessor::Parameter> (index);
        values[(size_t) index] = processor.parameters.getRawParameterValue (QuillonProcessor::id (parameter))->load();
    }
    return values;
}
