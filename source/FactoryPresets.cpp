#include "PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>

namespace
{
// One factory sound, in the plain units of the parameters of the same names.
// The names shown for the sounds belong to the editor's chooser.
struct Preset
{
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

constexpr Preset presets[] = {
    // Bass Beneath the Riff
    { 0, 0, -12, 650.0f, 0.25f, 0.5f, 0.3f, 6.0f, 4.0f, 150.0f, 0.4f, 18.0f, 1.0f, false },
    // Sawblade Lead
    { 0, 1, 0, 1300.0f, 0.35f, 0.65f, 0.5f, 12.0f, 3.0f, 180.0f, 0.35f, 35.0f, 1.0f, false },
    // Midnight Arpeggio
    { 1, 2, 0, 850.0f, 0.45f, 0.6f, 0.35f, 5.0f, 2.0f, 120.0f, 0.2f, 12.0f, 1.0f, true },
    // Synth Brass Picking
    { 0, 1, 0, 900.0f, 0.3f, 0.7f, 0.5f, 7.0f, 25.0f, 250.0f, 0.08f, 25.0f, 1.0f, false },
    // Guitar + Sub Unison
    { 2, 0, 0, 2000.0f, 0.12f, 0.15f, 0.45f, 0.0f, 2.0f, 120.0f, 0.1f, 8.0f, 0.6f, false },
};
} // namespace

namespace
{
// A value that went through a host's port or a saved state as text may come
// back a rounding away from the sound's own (in 0..1 of its range).
constexpr float soundTolerance = 1.0e-5f;

// The parameters a sound sets, with its value for each in plain units.
std::array<std::pair<QuillonProcessor::Parameter, float>, 14> soundValues (const Preset& sound)
{
    return { { { QuillonProcessor::shape, (float) sound.shape },
               { QuillonProcessor::interval, (float) sound.interval },
               { QuillonProcessor::transpose, (float) sound.transpose },
               { QuillonProcessor::cutoff, sound.cutoff },
               { QuillonProcessor::resonance, sound.resonance },
               { QuillonProcessor::filterEnv, sound.filterEnv },
               { QuillonProcessor::blend, sound.blend },
               { QuillonProcessor::detune, sound.detune },
               { QuillonProcessor::attack, sound.attack },
               { QuillonProcessor::release, sound.release },
               { QuillonProcessor::drive, sound.drive },
               { QuillonProcessor::glide, sound.glide },
               { QuillonProcessor::mix, sound.mix },
               { QuillonProcessor::arp, sound.arp ? 1.0f : 0.0f } } };
}
} // namespace

void QuillonProcessor::preset (int index)
{
    const auto& sound = presets[(size_t) juce::jlimit (0, (int) std::size (presets) - 1, index)];

    for (const auto& [parameter, value] : soundValues (sound))
        set (parameter, value);

    // A held note belongs to the old sound; the next block releases it cleanly.
    set (hold, 0.0f);
    resetRequest.store (true, std::memory_order_release);
}

int QuillonProcessor::soundInForce() const
{
    const auto isInForce = [this] (const std::pair<Parameter, float>& entry)
    {
        const auto& parameter = parameterTable.parameter (entry.first);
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
