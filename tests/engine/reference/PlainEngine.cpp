/*
 * Holds the note engine's state resets, level measurements and note decisions, the parts that need
 * no event sink. Each input sample moves three level followers, and these feed the onset, quiet
 * and pick strength tests. The decision combines them with an analysed pitch and only returns a
 * verdict, leaving the note state to its caller. prepare must come first, because every time
 * constant is scaled by the sample rate it sets.
 */
#include "PlainEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace quillon::plain
{

void Engine::prepare (double newSampleRate)
{
    // The 8 kHz floor keeps a zero or negative rate out of the divisions and sample counts derived
    // from it.
    sampleRate = std::max (newSampleRate, 8000.0);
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

void Engine::publish()
{
    publishedNote.store (inputNote, std::memory_order_release);
    publishedVelocity.store (inputNote < 0 ? 0 : (int) (noteLevel * 127.0f), std::memory_order_release);
}

//==============================================================================
float Engine::Smoothing::coefficient (double rate, double seconds)
{
    // Both remembered values start at 0, so the first call with a real rate computes the
    // exponential. One object per time constant keeps alternating calls from recomputing it every
    // sample.
    if (rate != lastRate || seconds != lastSeconds)
    {
        lastRate = rate;
        lastSeconds = seconds;
        value = (float) (1.0 - std::exp (-1.0 / (rate * seconds)));
    }

    return value;
}

float Engine::noteFrequency (float note)
{
    return 440.0f * std::exp2 ((note - 69.0f) / 12.0f);
}

int Engine::roundLimited (float value, int lowest, int highest)
{
    // Clamping comes before rounding, so a huge value cannot overflow the conversion to int.
    return (int) std::lround (std::clamp (value, (float) lowest, (float) highest));
}

void Engine::countUp (int& counter, int step)
{
    // Saturates instead of wrapping, so hours of silence cannot turn a count
    // negative and, say, block every later onset.
    counter = counter > std::numeric_limits<int>::max() - step ? std::numeric_limits<int>::max() : counter + step;
}

//==============================================================================
void Engine::followInputLevels (float x)
{
    const float a = std::abs (x);
    const float fast = a > fastLevel ? fastAttack.coefficient (sampleRate, 0.001)
                                     : fastRelease.coefficient (sampleRate, 0.012);
    fastLevel += (a - fastLevel) * fast;
    slowLevel += (a - slowLevel) * slowFollower.coefficient (sampleRate, 0.045);
    // The peak jumps up at once and decays by a fixed factor per sample, halving in about 1390
    // samples (29 ms at 48 kHz).
    peakLevel = std::max (a, peakLevel * 0.9995f);
}

void Engine::waitForQuiet (const Controls& controls)
{
    if (! isQuiet (controls))
    {
        // Only unbroken quiet counts: one louder sample restarts the 25 ms, which is 1200 samples
        // at 48 kHz.
        quietWait = 0;
    }
    else if (++quietWait > 0.025 * sampleRate)
    {
        awaitQuiet = false;
        tracker.reset();
    }
}

void Engine::detectOnset (const Controls& controls)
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

void Engine::countQuiet (const Controls& controls)
{
    if (isQuiet (controls))
        countUp (quietSamples, 1);
    else
        quietSamples = 0;
}

Engine::Decision Engine::decide (const Controls& controls, float pitch, int note, int confirmations) const
{
    // A held note is latched: new notes, bends and re-plucks wait for hold off.
    if (controls.hold)
        return inputNote >= 0 || confirmations <= 0 ? Decision::ignore : Decision::change;

    if (confirmations < 1)
        return Decision::ignore;

    if (inputNote < 0)
        return Decision::change;

    const float distance = std::abs (pitch - (float) inputNote);
    // With bends and a range of 2, note 60 follows the pitch up to 62.35 before a new note starts.
    // Without bends, 60.6 rounds to 61 yet stays with 60, since the 0.72 margin stops flicker
    // between neighbours.
    const bool newNote = controls.bends ? distance > controls.bendRange + 0.35
                                        : note != inputNote && distance > 0.72;

    // A re-pluck restarts the note once its pitch has settled after the attack.
    const bool replucked = onset && onsetSamples > 0.028 * sampleRate;

    return newNote || replucked ? Decision::change : Decision::follow;
}

bool Engine::isQuiet (const Controls& controls) const
{
    // Sits well below the onset threshold of twice the gate level, so a level hovering near the
    // gate is neither quiet nor an attack.
    return fastLevel < 0.65f * controls.gateLevel;
}

float Engine::playedOffset (const Controls& controls) const
{
    return controls.source == 1 ? wheelBend : pitchOffset;
}

int Engine::arpeggioOffset (const Controls& controls) const
{
    return controls.arp ? arpeggio[arpStep] : 0;
}

float Engine::pickLevel (const Controls& controls) const
{
    // The square root lifts soft picks: at sensitivity 1, a peak of 0.35 gives 1.0 and a quarter
    // of that gives 0.5.
    return std::clamp (std::sqrt (controls.sensitivity * std::max (peakLevel, 0.0f) / 0.35f), 0.05f, 1.0f);
}

int Engine::velocity() const
{
    // The lower limit is 1 because a MIDI note-on with velocity 0 means note-off.
    return roundLimited (noteLevel * 127.0f, 1, 127);
}

double Engine::arpeggioStepLength (const Controls& controls) const
{
    const double beats = controls.rate == 0 ? 1.0 : controls.rate == 1 ? 0.5 : 0.25;
    // In samples: rate 1 at 120 bpm and 48 kHz gives 0.5 * 48000 * 60 / 120 = 12000.
    return beats * sampleRate * 60.0 / std::clamp ((double) controls.tempoBpm, 30.0, 300.0);
}

void Engine::updateGlideTarget (const Controls& controls)
{
    const float pitch = (float) (inputNote + controls.transpose + arpeggioOffset (controls)) + playedOffset (controls);
    // Transpose, arpeggio and bend can push the sum outside the MIDI range, so it is held between
    // note 0 (8.175798 Hz) and note 127.
    targetHz = pitch < 0.0f ? 8.175798f : noteFrequency (std::min (pitch, 127.0f));
}

} // namespace quillon::plain
