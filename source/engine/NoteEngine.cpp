/*
 * Returns the note engine to silence at a sample rate and supplies the arithmetic and decisions
 * that its per-sample code builds on. prepare() fixes the rate first, since the follower
 * coefficients, the tracker and every duration counted in samples derive from it. decide() only
 * judges an analysed pitch against inputNote and changes no state, whereas waitForQuiet() advances
 * its own count and resets the tracker. Pick strength and velocity form one chain from input peak
 * to MIDI value.
 */
#include "fretlark/engine/NoteEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quillon
{

NoteEngine::NoteEngine()
{
    updateRateConstants();
}

void NoteEngine::prepare (double newSampleRate)
{
    // The tracker and the follower coefficients both take this raised rate, so it must be set
    // before either.
    sampleRate = std::max (newSampleRate, 8000.0);
    updateRateConstants();
    tracker.prepare (sampleRate);

    phase1 = phase2 = 0.0;
    filterS1 = filterS2 = 0.0;
    arpPhase = 0.0;

    inputNote = -1;
    outputNote = -1;
    playingNote = -1;
    candidateNote = -1;
    candidateCount = 0;
    quietSamples = 0;
    unvoicedSamples = 0;
    onsetSamples = 0;
    arpStep = 0;
    lastBend = centreBend;
    bendCounter = 0;
    lastSource = -1; // the first block after a prepare always resets

    gate = false;
    onset = false;
    awaitQuiet = false;
    quietWait = 0;

    fastLevel = slowLevel = peakLevel = 0.0f;
    envelope = 0.0f;
    playedGain = 0.0f;
    currentHz = targetHz = 110.0f;
    wheelBend = 0.0f;

    std::fill (std::begin (heldVelocity), std::end (heldVelocity), 0);
    std::fill (std::begin (pressOrder), std::end (pressOrder), uint64_t { 0 });
    pressCounter = 0;
    std::fill (std::begin (sentBendRange), std::end (sentBendRange), -1);
}

void NoteEngine::updateRateConstants()
{
    fastAttack = smoothing (sampleRate, 0.001);
    fastRelease = smoothing (sampleRate, 0.012);
    slowFollower = smoothing (sampleRate, 0.045);
}

//==============================================================================
float NoteEngine::smoothing (double rate, double seconds)
{
    // At 48 kHz, 1 ms spans 48 samples and gives about 0.021 per sample.
    return (float) (1.0 - std::exp (-1.0 / (rate * seconds)));
}

float NoteEngine::noteFrequency (float note)
{
    return 440.0f * std::exp2 ((note - 69.0f) / 12.0f);
}

int NoteEngine::roundLimited (float value, int lowest, int highest)
{
    // Limiting before rounding keeps the result within int range.
    return (int) std::lround (std::clamp (value, (float) lowest, (float) highest));
}

//==============================================================================
void NoteEngine::waitForQuiet (const Controls& controls)
{
    if (! isQuiet (controls))
    {
        // Only an unbroken quiet stretch counts, more than 1200 samples at 48 kHz.
        quietWait = 0;
    }
    else if (++quietWait > 0.025 * sampleRate)
    {
        awaitQuiet = false;
        // Empties the ring, so later analyses hold nothing from before the wait ended.
        tracker.reset();
    }
}

NoteEngine::Decision NoteEngine::decide (const Controls& controls, float pitch, int note, int confirmations) const
{
    // A held note is latched: new notes, bends and re-plucks wait for hold off.
    if (controls.hold)
        return inputNote >= 0 || confirmations <= 0 ? Decision::ignore : Decision::change;

    if (confirmations < 1)
        return Decision::ignore;

    // Must precede the distance test, because -1 is no pitch to measure from.
    if (inputNote < 0)
        return Decision::change;

    const float distance = std::abs (pitch - (float) inputNote);
    // With bends and a range of 2, a new note needs more than 2.35 semitones. Without bends, pitch
    // 60.6 analysed as note 61 still follows 60, which stops flicker between neighbours.
    const bool newNote = controls.bends ? distance > controls.bendRange + 0.35
                                        : note != inputNote && distance > 0.72;

    // A re-pluck restarts the note once its pitch has settled after the attack.
    const bool replucked = onset && onsetSamples > 0.028 * sampleRate;

    return newNote || replucked ? Decision::change : Decision::follow;
}

float NoteEngine::pickStrength (float sensitivity, float peak)
{
    // At sensitivity 1.5, a peak near 0.058 gives 0.5 and one near 0.233 reaches 1.
    return std::clamp (std::sqrt (sensitivity * std::max (peak, 0.0f) / 0.35f), 0.05f, 1.0f);
}

int NoteEngine::velocityOf (float level)
{
    // At least 1, since a MIDI note-on with velocity 0 means note-off.
    return roundLimited (level * 127.0f, 1, 127);
}

float NoteEngine::pickLevel (const Controls& controls) const
{
    return pickStrength (controls.sensitivity, peakLevel);
}

int NoteEngine::velocity() const
{
    return velocityOf (noteLevel);
}

double NoteEngine::arpeggioStepLength (const Controls& controls) const
{
    const double beats = controls.rate == 0 ? 1.0 : controls.rate == 1 ? 0.5 : 0.25;
    // In samples: rate 1 at 120 BPM and 48 kHz gives 12000.
    return beats * sampleRate * 60.0 / std::clamp ((double) controls.tempoBpm, 30.0, 300.0);
}

} // namespace quillon
