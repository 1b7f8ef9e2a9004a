#include "PluginProcessor.h"

#include <iterator>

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

void QuillonProcessor::preset (int index)
{
    const auto& sound = presets[(size_t) juce::jlimit (0, (int) std::size (presets) - 1, index)];

    set (shape, (float) sound.shape);
    set (interval, (float) sound.interval);
    set (transpose, (float) sound.transpose);
    set (cutoff, sound.cutoff);
    set (resonance, sound.resonance);
    set (filterEnv, sound.filterEnv);
    set (blend, sound.blend);
    set (detune, sound.detune);
    set (attack, sound.attack);
    set (release, sound.release);
    set (drive, sound.drive);
    set (glide, sound.glide);
    set (mix, sound.mix);
    set (arp, sound.arp ? 1.0f : 0.0f);

    // A held note belongs to the old sound; the next block releases it cleanly.
    set (hold, 0.0f);
    resetRequest.store (true, std::memory_order_release);
}
