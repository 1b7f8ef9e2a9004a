/*
 * Holds a fixed table of factory sounds, applies one to the parameters and recognises which one
 * they currently match. Both directions go through soundValues, which turns a table row into
 * parameter and value pairs, so inForce checks the same list that apply writes. Nothing is
 * remembered about the last sound applied: inForce works from the parameters' current values
 * alone.
 */
#include "FactorySoundBank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>

namespace
{
using P = ParameterTable;

// One factory sound, in the plain units of the parameters of the same names.
struct Preset
{
    const char* name;
    int shape;
    int interval;
    int transpose;
    float cutoff;
    float resonance;
    float filterEnv;
    float blend;
    float detune;
    float attack;
    float release;
    float drive;
    float glide;
    float mix;
    bool arp;
};

// Rows fill Preset by position, so a field moved in the struct must move in every row too.
constexpr Preset presets[] = {
    { "Bass Beneath the Riff", 0, 0, -12, 650.0f, 0.25f, 0.5f, 0.3f, 6.0f, 4.0f, 150.0f, 0.4f, 18.0f, 1.0f, false },
    { "Sawblade Lead", 0, 1, 0, 1300.0f, 0.35f, 0.65f, 0.5f, 12.0f, 3.0f, 180.0f, 0.35f, 35.0f, 1.0f, false },
    { "Midnight Arpeggio", 1, 2, 0, 850.0f, 0.45f, 0.6f, 0.35f, 5.0f, 2.0f, 120.0f, 0.2f, 12.0f, 1.0f, true },
    { "Synth Brass Picking", 0, 1, 0, 900.0f, 0.3f, 0.7f, 0.5f, 7.0f, 25.0f, 250.0f, 0.08f, 25.0f, 1.0f, false },
    { "Guitar + Sub Unison", 2, 0, 0, 2000.0f, 0.12f, 0.15f, 0.45f, 0.0f, 2.0f, 120.0f, 0.1f, 8.0f, 0.6f, false },
};

// A value that went through a host's port or a saved state as text may come
// back a rounding away from the sound's own (in 0..1 of its range).
constexpr float soundTolerance = 1.0e-5f;

// The parameters a sound sets, with its value for each in plain units.
std::array<std::pair<P::Parameter, float>, 14> soundValues (const Preset& sound)
{
    // A parameter left out here is neither set by apply nor looked at by inForce, so changing
    // inputGain, for one, leaves a sound in force.
    return { { { P::shape, (float) sound.shape },
               { P::interval, (float) sound.interval },
               { P::transpose, (float) sound.transpose },
               { P::cutoff, sound.cutoff },
               { P::resonance, sound.resonance },
               { P::filterEnv, sound.filterEnv },
               { P::blend, sound.blend },
               { P::detune, sound.detune },
               { P::attack, sound.attack },
               { P::release, sound.release },
               { P::drive, sound.drive },
               { P::glide, sound.glide },
               { P::mix, sound.mix },
               { P::arp, sound.arp ? 1.0f : 0.0f } } };
}
} // namespace

const juce::StringArray& FactorySoundBank::names()
{
    // Built on the first call and kept from then on, so the returned reference stays valid.
    static const auto all = []
    {
        juce::StringArray list;
        for (const auto& sound : presets)
            list.add (sound.name);
        return list;
    }();
    return all;
}

void FactorySoundBank::apply (int index, ParameterTable& parameters)
{
    // An index of -1 gives the first sound and 9 the last.
    const auto& sound = presets[(size_t) juce::jlimit (0, (int) std::size (presets) - 1, index)];

    for (const auto& [parameter, value] : soundValues (sound))
        parameters.set (parameter, value);
}

int FactorySoundBank::inForce (const ParameterTable& parameters)
{
    const auto isInForce = [&parameters] (const std::pair<P::Parameter, float>& entry)
    {
        // Both sides are compared in 0..1, so one tolerance suits ranges as unlike as cutoff and
        // mix. Detune runs from 0 to 30: a sound's 12 becomes 0.4, 12.0001 still matches, and
        // 12.01 is about 0.0003 off and does not.
        const auto& parameter = parameters.parameter (entry.first);
        return std::abs (parameter.getValue() - parameter.convertTo0to1 (entry.second)) <= soundTolerance;
    };

    for (size_t index = 0; index < std::size (presets); ++index)
    {
        const auto values = soundValues (presets[index]);

        if (std::all_of (values.begin(), values.end(), isInForce))
            return (int) index;
    }

    return -1;
}
