#include "fretlark/engine/Engine.h"

#include <algorithm>
#include <cmath>

// The synth voice's settings and its single steps; the per-sample step is in
// SynthVoice.h.

namespace quillon
{

Engine::Engine()
{
    configureVoice (Controls {});
}

float Engine::oscillator (double& phase, float hz, int shape)
{
    return synth::waveform (phase, hz / sampleRate, shape);
}

void Engine::configureVoice (const Controls& controls)
{
    voice.shape = controls.shape;
    voice.attack = smoothing (sampleRate, std::max (controls.attackMs * 0.001, 0.001));
    voice.release = smoothing (sampleRate, std::max (controls.releaseMs * 0.001, 0.001));
    voice.glide = smoothing (sampleRate, std::max (controls.glideMs * 0.001, 0.0005));

    // A legato change or a re-pick sets a new level while the envelope stays
    // open; gliding to it over a few milliseconds keeps the output from
    // stepping.
    voice.levelGlide = smoothing (sampleRate, 0.002);

    voice.samplePeriod = 1.0 / sampleRate;
    voice.highestHz1 = (float) (0.2 * sampleRate);
    voice.highestHz2 = (float) (0.22 * sampleRate);
    voice.interval = std::exp2 ((controls.detuneCents / 100.0f + (float) controls.intervalSemitones) / 12.0f);
    voice.weight1 = 1.0f - controls.blend;
    voice.weight2 = controls.blend;

    voice.cutoffHz = controls.cutoffHz;
    voice.filterEnv = controls.filterEnv;
    voice.highestCutoffHz = (float) (0.4 * sampleRate);
    voice.damping = 2.0 - 1.9 * std::clamp ((double) controls.resonance, 0.0, 0.95);

    voice.driveGain = 1.0f + 12.0f * controls.drive;
    voice.driveScale = 1.0f / (1.0f + 1.8f * controls.drive);
}

float Engine::synthSample (const Controls& controls)
{
    configureVoice (controls);
    return synthSample();
}

} // namespace quillon
