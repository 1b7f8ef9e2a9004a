/*
 * Makes an endless stereo test signal, one sample pair per call, out of random segments. next
 * counts the current segment down and has beginSegment draw a new kind, length, levels and strings
 * when it runs out, then computes the sample for that kind. All random choices draw on one
 * generator, so adding or removing a draw shifts every choice after it.
 */
#pragma once

#include "EngineTestSupport.h"
#include "SoakRandom.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

// Guitar-like input that changes its character at random: plucked notes over
// the whole range, legato lines, bends, noise, silence, clipped plucks and
// stretches with NaN, infinite and huge samples.
class GuitarSignal
{
public:
    explicit GuitarSignal (uint32_t seed) : random (seed) {}

    // Best set before the first sample: a later change reaches bends at once, but segment lengths,
    // legato gaps and strings keep the rate they were drawn with.
    void setSampleRate (double newRate) { rate = newRate; }

    // The next left and right input samples.
    void next (float& left, float& right)
    {
        // remaining starts at 0, so the very first call begins a segment. That is what fills
        // strings, which are null until then.
        if (--remaining <= 0)
            beginSegment();

        auto x = 0.0f;
        switch (kind)
        {
            case Kind::silence: break;
            case Kind::pluck: x = strings[0]->next(); break;
            case Kind::legato:
                if (--untilNextPluck <= 0)
                    pluckNextString();
                x = strings[0]->next() + strings[1]->next();
                break;
            case Kind::bend: x = bentTone(); break;
            case Kind::noise: x = noiseLevel * (float) random.real (-1.0, 1.0); break;
            case Kind::clipped: x = std::clamp (6.0f * strings[0]->next(), -1.0f, 1.0f); break;
            // Roughly one sample in 500 is wild. The string does not advance on those, so the
            // pluck resumes where it was.
            case Kind::wild: x = random.chance (0.002) ? wildSample() : strings[0]->next(); break;
        }

        left = x;
        // A following right channel also carries the wild values, and a negative scale inverts it.
        // Otherwise it is noise independent of the left, even during silence.
        right = rightFollowsLeft ? x * rightScale : noiseLevel * (float) random.real (-1.0, 1.0);
    }

private:
    enum class Kind
    {
        silence,
        pluck,
        legato,
        bend,
        noise,
        clipped,
        wild
    };

    using String = quillon::test::PluckedString;

    void beginSegment()
    {
        // The bounds are the first and last values of Kind, so a new kind needs a higher upper
        // bound.
        kind = static_cast<Kind> (random.integer (0, 6));
        // At 48000 Hz this gives 960 to 72000 samples.
        remaining = (int) (random.real (0.02, 1.5) * rate);
        // Drawing the exponent spreads levels evenly in decibels, from 0.00001 to about 0.5.
        noiseLevel = (float) std::pow (10.0, random.real (-5.0, -0.3));
        rightFollowsLeft = random.chance (0.8);
        rightScale = (float) random.real (-1.0, 1.0);
        bendHz = pluckedHz();
        bendSemitonesPerSecond = random.real (-6.0, 6.0);
        strings[0] = newString();
        strings[1] = newString();
        untilNextPluck = legatoGap();
    }

    // E2 to the 24th fret of the high E, and a little beyond either end.
    double pluckedHz() { return 440.0 * std::pow (2.0, (random.real (38.0, 90.0) - 69.0) / 12.0); }

    std::unique_ptr<String> newString()
    {
        return std::make_unique<String> (pluckedHz(), (float) random.real (0.01, 1.0), rate,
                                         (float) random.real (0.99, 0.9995), random.bits());
    }

    int legatoGap() { return (int) (random.real (0.03, 0.4) * rate); }

    void pluckNextString()
    {
        // The newer string moves to slot 0 and rings on under the next note, while the older one
        // is dropped.
        std::swap (strings[0], strings[1]);
        strings[1] = newString();
        untilNextPluck = legatoGap();
    }

    float bentTone()
    {
        // The pitch moves by an equal ratio each sample: 6 semitones per second take 110 Hz to
        // about 155.6 Hz in one second.
        bendHz = std::clamp (bendHz * std::pow (2.0, bendSemitonesPerSecond / 12.0 / rate), 60.0, 2000.0);
        bendPhase = std::fmod (bendPhase + bendHz / rate, 1.0);
        const auto angle = 2.0 * quillon::test::pi * bendPhase;
        return (float) (0.3 * std::sin (angle) + 0.1 * std::sin (2.0 * angle) + 0.05 * std::sin (3.0 * angle));
    }

    float wildSample()
    {
        switch (random.integer (0, 3))
        {
            case 0: return std::numeric_limits<float>::quiet_NaN();
            case 1: return std::numeric_limits<float>::infinity();
            case 2: return -std::numeric_limits<float>::infinity();
            default: return random.chance (0.5) ? 1.0e9f : -3.0f;
        }
    }

    SoakRandom random;
    double rate = 48000.0;
    Kind kind = Kind::silence;
    int remaining = 0;
    std::unique_ptr<String> strings[2];
    int untilNextPluck = 0;
    float noiseLevel = 0.0f;
    bool rightFollowsLeft = true;
    float rightScale = 1.0f;
    double bendHz = 110.0, bendPhase = 0.0, bendSemitonesPerSecond = 0.0;
};
