#pragma once

// The synth voice's per-sample step: two band-limited oscillators, a resonant
// low-pass whose cutoff opens with the envelope, soft-clipping drive and a
// one-pole envelope. Its state lives in NoteEngine beside the note state that
// drives it. Included by Engine.h only, so block processing's sample loop can
// take the step in line.

#include "fretlark/engine/FastMath.h"

#include <algorithm>
#include <cmath>

namespace quillon
{

namespace synth
{
    constexpr double pi = 3.14159265358979323846;

    // The polyBLEP residual of a unit step at phase 0, non-zero only within
    // one sample of the discontinuity.
    inline double stepCorrection (double u, double dt)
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

    // x - floor (x) for the x in -1..2 that a phase step can give, without
    // the library call.
    inline double fractionalPart (double x)
    {
        return x >= 1.0 ? x - 1.0 : x < 0.0 ? x + 1.0 : x;
    }

    // Advances phase by dt cycles and returns one band-limited sample.
    inline float waveform (double& phase, double dt, int shape)
    {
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
} // namespace synth

inline float Engine::synthSample()
{
    return drive (synthUpToDrive());
}

inline Engine::Undriven Engine::synthUpToDrive()
{
    followEnvelope();
    followNoteLevel();
    currentHz += (targetHz - currentHz) * voice.glide;

    const float f1 = std::clamp (currentHz, 15.0f, voice.highestHz1);
    const float o1 = synth::waveform (phase1, f1 * voice.samplePeriod, voice.shape);
    const float f2 = std::min (f1 * voice.interval, voice.highestHz2);
    const float o2 = synth::waveform (phase2, f2 * voice.samplePeriod, voice.shape);

    updateFilterCoefficients();
    const float low = filter ((o1 * voice.weight1 + o2 * voice.weight2) * 0.4f);

    const float gain = envelope * playedLevel;
    playedGain = gain;

    // A filter gone bad is cleared and gives silence; an infinite output
    // only saturates the drive.
    if (std::isnan (low))
    {
        filterS1 = filterS2 = 0.0;
        return { 0.0f, 0.0f };
    }

    return { low, gain };
}

inline float Engine::drive (Undriven sample) const
{
    // Silent: nothing to drive.
    if (sample.gain <= 0.0f)
        return 0.0f;

    return fastTanh (voice.driveGain * sample.filtered) * voice.driveScale * sample.gain;
}

inline void Engine::followEnvelope()
{
    // Releases also in an arpeggio gap, where playingNote is -1.
    const float target = gate && playingNote >= 0 ? 1.0f : 0.0f;
    envelope += (target - envelope) * (target > envelope ? voice.attack : voice.release);
}

inline void Engine::followNoteLevel()
{
    // Out of silence nothing can click, and a note starts at its own level as
    // the envelope rises.
    constexpr float silentGain = 1.0e-4f;

    if (playedGain < silentGain)
        playedLevel = noteLevel;
    else
        playedLevel += (noteLevel - playedLevel) * voice.levelGlide;
}

inline void Engine::updateFilterCoefficients()
{
    // The tangent and the divisions are too dear for every sample; every
    // 16th does.
    if (filterCounter < 15)
    {
        ++filterCounter;
        return;
    }

    filterCounter = 0;
    const float cutoff = std::clamp (voice.cutoffHz * fastExp2 (voice.filterEnv * envelope * 4.0f),
                                     40.0f,
                                     voice.highestCutoffHz);
    filterG = fastTan (cutoff * synth::pi / sampleRate);
    filterK = voice.damping;
    filterA1 = 1.0 / (1.0 + filterG * (filterG + filterK));
}

inline float Engine::filter (float w)
{
    // Trapezoidal state-variable filter, low-pass output.
    const double d = w - filterS2;
    const double band = filterA1 * (filterS1 + filterG * d);
    const double low = filterS2 + filterG * band;
    filterS1 = 2.0 * band - filterS1;
    filterS2 = 2.0 * low - filterS2;
    return (float) low;
}

} // namespace quillon
