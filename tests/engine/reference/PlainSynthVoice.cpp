#include "PlainEngine.h"

#include <algorithm>
#include <cmath>

// The synth voice: two band-limited oscillators, a resonant low-pass whose
// cutoff opens with the envelope, soft-clipping drive and a one-pole envelope.
// Its state lives in the note engine beside the note state that drives it.

namespace quillon::plain
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The polyBLEP residual of a unit step at phase 0, non-zero only within
    // one sample of the discontinuity.
    double stepCorrection (double u, double dt)
    {
        if (u < dt)
        {
            const double v = u / dt;
            return 2.0 * v - v * v - 1.0;
        }

        if (u > 1.0 - dt)
        {
            const double v = (u - 1.0) / dt;
            return v * v + 2.0 * v + 1.0;
        }

        return 0.0;
    }

    double fractionalPart (double x)
    {
        return x - std::floor (x);
    }
} // namespace

float Engine::oscillator (double& phase, float hz, int shape)
{
    const double dt = hz / sampleRate;
    const double t = fractionalPart (phase + dt);
    phase = t;

    switch (shape)
    {
        case 1:
            return (float) ((t < 0.5 ? 1.0 : -1.0) + stepCorrection (t, dt) - stepCorrection (fractionalPart (t + 0.5), dt));

        case 2:
            return (float) std::sin (2.0 * pi * t);

        default:
            return (float) ((2.0 * t - 1.0) - stepCorrection (t, dt));
    }
}

float Engine::synthSample (const Controls& controls)
{
    followEnvelope (controls);
    followNoteLevel();
    glide (controls);

    const float f1 = std::clamp (currentHz, 15.0f, (float) (0.2 * sampleRate));
    const float o1 = oscillator (phase1, f1, controls.shape);

    const float interval = controls.detuneCents / 100.0f + (float) controls.intervalSemitones;
    const float f2 = std::min (f1 * std::exp2 (interval / 12.0f), (float) (0.22 * sampleRate));
    const float o2 = oscillator (phase2, f2, controls.shape);

    updateFilterCoefficients (controls);
    const float low = filter ((o1 * (1.0f - controls.blend) + o2 * controls.blend) * 0.4f);

    const float s = std::tanh ((1.0f + 12.0f * controls.drive) * low) / (1.0f + 1.8f * controls.drive)
                    * envelope * playedLevel;
    playedGain = envelope * playedLevel;

    if (! std::isfinite (s))
    {
        filterS1 = filterS2 = 0.0;
        return 0.0f;
    }

    return s;
}

void Engine::followEnvelope (const Controls& controls)
{
    // Releases also in an arpeggio gap, where playingNote is -1.
    const float target = gate && playingNote >= 0 ? 1.0f : 0.0f;
    auto& follower = target > envelope ? envelopeAttack : envelopeRelease;
    const float milliseconds = target > envelope ? controls.attackMs : controls.releaseMs;
    envelope += (target - envelope) * follower.coefficient (sampleRate, std::max (milliseconds * 0.001, 0.001));
}

void Engine::followNoteLevel()
{
    // A legato change or a re-pick sets a new level while the envelope stays
    // open; gliding to it over a few milliseconds keeps the output from
    // stepping. Out of silence nothing can click, and a note starts at its own
    // level as the envelope rises.
    constexpr float silentGain = 1.0e-4f;
    constexpr double levelGlideSeconds = 0.002;

    if (playedGain < silentGain)
        playedLevel = noteLevel;
    else
        playedLevel += (noteLevel - playedLevel) * levelFollower.coefficient (sampleRate, levelGlideSeconds);
}

void Engine::glide (const Controls& controls)
{
    const double seconds = std::max (controls.glideMs * 0.001, 0.0005);
    currentHz += (targetHz - currentHz) * glideFollower.coefficient (sampleRate, seconds);
}

void Engine::updateFilterCoefficients (const Controls& controls)
{
    // A tangent and a division are too dear for every sample; every 16th does.
    if (filterCounter < 15)
    {
        ++filterCounter;
        return;
    }

    filterCounter = 0;
    const float cutoff = std::clamp (controls.cutoffHz * std::exp2 (controls.filterEnv * envelope * 4.0f),
                                     40.0f,
                                     (float) (0.4 * sampleRate));
    filterG = std::tan (cutoff * pi / sampleRate);
    filterK = 2.0 - 1.9 * std::clamp ((double) controls.resonance, 0.0, 0.95);
    filterA1 = 1.0 / (1.0 + filterG * (filterG + filterK));
}

float Engine::filter (float w)
{
    // Trapezoidal state-variable filter, low-pass output.
    const double d = w - filterS2;
    const double band = filterA1 * (filterS1 + filterG * d);
    const double low = filterS2 + filterG * band;
    filterS1 = 2.0 * band - filterS1;
    filterS2 = 2.0 * low - filterS2;
    return (float) low;
}

} // namespace quillon::plain
