/*
 * Adds clicks, knocks, squeaks and hum to samples already in a buffer, leaving what is there in
 * place. The click and the knock are one decaying noise with different settings, while the squeak
 * rings a resonator with noise and the hum is a plain sum of sines. Writes are kept within the
 * buffer, so a sound may start before it or run past its end.
 */
#include "PlayingNoises.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace fretlark::pluck
{
namespace
{
struct NoiseSource
{
    uint32_t state;

    float next()
    {
        // Unsigned overflow wraps, which serves as the generator's modulus. The weaker low 8 bits
        // are dropped, and the remaining 24 fit a float exactly and map to -1 up to just under 1.
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 8388608.0f - 1.0f;
    }
};

// Noise with an exponential decay, low-passed by `smoothing` (0 leaves it
// white); `highPass` takes the first difference, which thins out its body.
void addDecayingNoise (float* samples,
                       int length,
                       int at,
                       double sampleRate,
                       float level,
                       uint32_t seed,
                       double decaySeconds,
                       float smoothing,
                       bool highPass)
{
    NoiseSource noise{ seed };
    // After six time constants the envelope is down to about 0.25% of its start, so stopping there
    // is hardly heard. A click at 48000 Hz lasts 173 samples.
    const auto span = (int) std::ceil (decaySeconds * 6.0 * sampleRate);
    const auto fall = (float) std::exp (-1.0 / (decaySeconds * sampleRate));
    auto envelope = level;
    float low = 0.0f, previous = 0.0f;

    for (int n = juce::jmax (0, at); n < juce::jmin (length, at + span); ++n)
    {
        low += (noise.next() - low) * (1.0f - smoothing);
        const auto shaped = highPass ? 0.5f * (low - previous) : low;
        previous = low;
        samples[n] += envelope * shaped;
        envelope *= fall;
    }
}
} // namespace

void addPickClick (float* samples, int length, int at, double sampleRate, float level, uint32_t seed)
{
    addDecayingNoise (samples, length, at, sampleRate, level, seed, 0.0006, 0.0f, true);
}

void addFretKnock (float* samples, int length, int at, double sampleRate, float level, uint32_t seed)
{
    addDecayingNoise (samples, length, at, sampleRate, level, seed, 0.003, 0.85f, false);
}

void addFingerSqueak (float* samples, int length, int at, double sampleRate, float level, uint32_t seed)
{
    // A two-pole resonator around 1.5 kHz rung by noise, under a raised sine.
    NoiseSource noise{ seed };
    // 1920 samples at 48000 Hz.
    const auto span = (int) std::lround (0.04 * sampleRate);
    const auto radius = 0.995;
    const auto centre = 2.0 * juce::MathConstants<double>::pi * 1500.0 / sampleRate;
    // The radius must stay below 1 or the resonator would grow instead of dying away.
    const auto a1 = 2.0 * radius * std::cos (centre), a2 = -radius * radius;
    double y1 = 0.0, y2 = 0.0;

    for (int i = 0; i < span; ++i)
    {
        const auto y = (1.0 - radius) * noise.next() + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        // The last sample falls just before `at`. The filter also runs for positions before the
        // buffer, so a squeak that is cut off at the front still enters with its resonance built
        // up.
        const auto n = at - span + i;
        if (n >= 0 && n < length)
            samples[n] += (float) (level * 8.0 * y * std::sin (juce::MathConstants<double>::pi * i / span));
    }
}

void addHum (float* samples, int length, double sampleRate, double hz, float level)
{
    const auto step = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
    for (int n = 0; n < length; ++n)
    {
        // Computed from n, not summed step by step, so rounding errors do not build up over a long
        // phrase. Dividing by 1.8, the sum 1 + 0.5 + 0.3, keeps the peak within level.
        const auto phase = step * n;
        samples[n] +=
            (float) (level
                     * (std::sin (phase) + 0.5 * std::sin (2.0 * phase + 0.7) + 0.3 * std::sin (3.0 * phase + 1.9))
                     / 1.8);
    }
}
} // namespace fretlark::pluck
