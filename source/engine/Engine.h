#pragma once

#include "fretlark/engine/NoteEngine.h"

namespace quillon
{

// The note engine with its synth voice: the per-sample step that block
// processing runs, made fast by taking what a snapshot fixes once.
class Engine : public NoteEngine
{
public:
    Engine();

    // Takes what the snapshot fixes for the synth voice (coefficients, limits,
    // the second oscillator's interval), so the per-sample step need not work
    // it out again. Block processing calls it at the start of each block and
    // after each refresh of its snapshot; a new rate needs it again.
    void configureVoice (const Controls& controls);

    // The synth voice: one mono sample, with the settings last configured.
    float synthSample();

    // The same in two steps: the voice up to its drive stage, which feeds
    // nothing back and so may wait, and then the drive stage and level.
    struct Undriven
    {
        float filtered; // the filter's output
        float gain; // envelope x level
    };

    Undriven synthUpToDrive();
    float drive (Undriven sample) const;

    // The same after configuring the voice for this snapshot, for a step
    // whose settings may have changed since the last.
    float synthSample (const Controls& controls);

    // Advances phase by hz and returns one band-limited sample: 1 pulse,
    // 2 sine, anything else saw.
    float oscillator (double& phase, float hz, int shape);

private:
    // What the snapshot and the rate fix for the synth voice.
    struct VoiceSettings
    {
        int shape = 0;
        float attack = 0.0f, release = 0.0f, glide = 0.0f, levelGlide = 0.0f; // follower coefficients
        double samplePeriod = 0.0; // an oscillator's phase step is its frequency times this
        float highestHz1 = 0.0f, highestHz2 = 0.0f;
        float interval = 1.0f; // oscillator 2's frequency over oscillator 1's
        float weight1 = 0.5f, weight2 = 0.5f; // the oscillators' blend
        float cutoffHz = 0.0f, filterEnv = 0.0f, highestCutoffHz = 0.0f;
        double damping = 1.0;
        float driveGain = 1.0f, driveScale = 1.0f;
    };

    void followEnvelope();
    void followNoteLevel();
    void updateFilterCoefficients();
    float filter (float w);

    VoiceSettings voice;
};

} // namespace quillon

#include "fretlark/engine/SynthVoice.h"
