#pragma once

// The engine with the optimised parts of its per-sample path written the plain
// way, kept as they were before they were made fast: the synth voice, with the
// library's exp2, tanh and tan where the fast one has its own, and the
// tracker's difference function as direct sums. It is the reference that the
// fast path is checked against and the benchmarks' baseline. Everything else,
// the note logic above all, is the real note engine's own, so the comparison
// checks only these parts; the note engine's behaviour is held by its own
// tests. A change of the voice's behaviour belongs here as well.

#include "fretlark/engine/NoteEngine.h"

namespace quillon::plain
{

class Engine : public NoteEngine
{
public:
    Engine();

    // The synth voice: one mono sample, working out everything the settings
    // fix on every sample.
    float synthSample (const Controls& controls);

    // Advances phase by hz and returns one band-limited sample: 1 pulse,
    // 2 sine, anything else saw.
    float oscillator (double& phase, float hz, int shape);

private:
    // 1 - exp (-1 / (rate * seconds)) as a float, recomputed only when the rate
    // or the time differs from the previous call.
    class Smoothing
    {
    public:
        float coefficient (double rate, double seconds);

    private:
        double lastRate = 0.0, lastSeconds = 0.0;
        float value = 0.0f;
    };

    void followEnvelope (const Controls& controls);
    void followNoteLevel();
    void glide (const Controls& controls);
    void updateFilterCoefficients (const Controls& controls);
    float filter (float w);

    Smoothing envelopeAttack, envelopeRelease, glideFollower, levelFollower;
};

} // namespace quillon::plain
