#include "PluckedString.h"

#include <algorithm>
#include <cmath>

namespace fretlark::pluck
{
PluckedString::PluckedString (double rate, double lowestHz)
    : sampleRate (rate), line ((size_t) std::ceil (rate / lowestHz) + 4, 0.0f)
{
}

void PluckedString::pluck (double hz, float strength, uint32_t seed, bool palmMuted)
{
    std::fill (line.begin(), line.end(), 0.0f);
    setFrequency (hz);

    // Low-passed less the harder the pick, so hard notes are brighter as well
    // as louder.
    const auto smoothing = 0.15f + 0.6f * (1.0f - strength);
    fillBurst ((size_t) std::lround (delay),
               0.25f * strength,
               palmMuted ? std::min (0.95f, smoothing + 0.2f) : smoothing,
               seed);
}

void PluckedString::fret (double hz, float strength, uint32_t seed)
{
    setFrequency (hz);
    fillBurst ((size_t) std::lround (delay * 0.25), 0.06f * strength, 0.6f, seed);
}

void PluckedString::fillBurst (size_t length, float amplitude, float smoothing, uint32_t seed)
{
    // White noise through a one-pole low-pass; the LCG keeps the phrase
    // identical on every machine.
    burst.assign (length, 0.0f);
    float low = 0.0f;
    for (auto& sample : burst)
    {
        seed = seed * 1664525u + 1013904223u;
        const auto noise = (float) (seed >> 8) / 8388608.0f - 1.0f;
        low += (noise - low) * (1.0f - smoothing);
        sample = amplitude * low;
    }
    burstIndex = 0;
}

void PluckedString::setFrequency (double hz)
{
    // The averaging in the loop adds half a sample of delay.
    delay = std::clamp (sampleRate / hz - 0.5, 2.0, (double) line.size() - 3.0);
}

void PluckedString::setDecay (double secondsTo60dB) { decaySeconds = secondsTo60dB; }

float PluckedString::delayed (double samples) const
{
    // Linear interpolation between the two nearest stored samples; the
    // newest, one sample back, is at writeIndex.
    const auto size = (int) line.size();
    const auto whole = (int) samples;
    const auto fraction = (float) (samples - whole);
    const auto newer = line[(size_t) ((writeIndex - whole + 1 + size) % size)];
    const auto older = line[(size_t) ((writeIndex - whole + size) % size)];
    return newer + (older - newer) * fraction;
}

float PluckedString::feedbackGain() const
{
    // The loss per trip round the loop that takes decaySeconds to reach -60 dB.
    const auto tripsPerSecond = sampleRate / (delay + 0.5);
    return (float) std::pow (0.001, 1.0 / (decaySeconds * tripsPerSecond));
}

float PluckedString::next()
{
    const auto circulating = feedbackGain() * 0.5f * (delayed (delay) + delayed (delay + 1.0));
    const auto excitation = burstIndex < burst.size() ? burst[burstIndex++] : 0.0f;
    const auto sample = circulating + excitation;

    writeIndex = (writeIndex + 1) % (int) line.size();
    line[(size_t) writeIndex] = sample;

    // A DC blocker: the noise burst leaves an offset circulating.
    dcOutput = sample - dcInput + 0.995f * dcOutput;
    dcInput = sample;
    return dcOutput;
}
} // namespace fretlark::pluck
