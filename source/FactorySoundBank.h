#pragma once

#include "ParameterTable.h"

// The factory sounds: the names the editor's chooser, the presets and the
// renderer show, and the values each sets.
class FactorySoundBank
{
public:
    static const juce::StringArray& names();

    // Sets the values of sound 0..4 (limited to that range).
    static void apply (int index, ParameterTable& parameters);
    // The sound whose values are all in force, or -1 for none.
    static int inForce (const ParameterTable& parameters);
};
