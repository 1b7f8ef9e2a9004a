#pragma once

// The note engine's small per-sample steps, in line so block processing's
// sample loop takes them without calls. Included by NoteEngine.h only.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillon
{

inline void NoteEngine::publish()
{
    publishedNote.store (inputNote, std::memory_order_release);
    publishedVelocity.store (inputNote < 0 ? 0 : (int) (noteLevel * 127.0f), std::memory_order_release);
}

inline void NoteEngine::countUp (int& counter, int step)
{
    // Saturates instead of wrapping, so hours of silence cannot turn a count
    // negative and, say, block every later onset.
    counter = counter > std::numeric_limits<int>::max() - step ? std::numeric_limits<int>::max() : counter + step;
}

inline void NoteEngine::followInputLevels (float x)
{
    const float a = std::abs (x);
    fastLevel += (a - fastLevel) * (a > fastLevel ? fastAttack : fastRelease);
    slowLevel += (a - slowLevel) * slowFollower;
    peakLevel = std::max (a, peakLevel * 0.9995f);
}

inline void NoteEngine::detectOnset (const Controls& controls)
{
    // A pick attack: a fast rise well above the gate and the recent average,
    // at least 75 ms after the previous one.
    countUp (onsetSamples, 1);

    if (fastLevel > 2.0f * controls.gateLevel && fastLevel > 2.6f * slowLevel
        && onsetSamples > 0.075 * sampleRate)
    {
        onset = true;
        onsetSamples = 0;
    }
}

inline void NoteEngine::countQuiet (const Controls& controls)
{
    if (isQuiet (controls))
        countUp (quietSamples, 1);
    else
        quietSamples = 0;
}

inline bool NoteEngine::isQuiet (const Controls& controls) const
{
    return fastLevel < 0.65f * controls.gateLevel;
}

inline float NoteEngine::playedOffset (const Controls& controls) const
{
    return controls.source == 1 ? wheelBend : pitchOffset;
}

inline int NoteEngine::arpeggioOffset (const Controls& controls) const
{
    return controls.arp ? arpeggio[arpStep] : 0;
}

inline void NoteEngine::updateGlideTarget (const Controls& controls)
{
    const float pitch = (float) (inputNote + controls.transpose + arpeggioOffset (controls)) + playedOffset (controls);

    // Bit for bit, so the first pitch after construction (NaN) differs too.
    if (std::memcmp (&pitch, &glidePitch, sizeof (pitch)) != 0)
    {
        glidePitch = pitch;
        glidePitchHz = pitch < 0.0f ? 8.175798f : noteFrequency (std::min (pitch, 127.0f));
    }

    targetHz = glidePitchHz;
}

} // namespace quillon
