/*
 * Takes one snapshot of the parameters in the units the engine works with: decibels become linear
 * gains, switches become bools and stepped values become ints. processBlock takes a new snapshot
 * for each block and after each MIDI message it handles, then puts the block's tempo over
 * tempoBpm.
 */
#include "ParameterTable.h"

quillon::Engine::Controls ParameterTable::controls() const
{
    static constexpr int intervalSemitones[] = { -12, 0, 7, 12 };

    const auto gain = [this] (Parameter parameter)
    { return juce::Decibels::decibelsToGain (plain (parameter)); };
    const auto whole = [this] (Parameter parameter)
    { return (int) plain (parameter); };
    const auto on = [this] (Parameter parameter)
    { return plain (parameter) > 0.5f; };

    quillon::Engine::Controls c;
    c.inputGain = gain (inputGain);
    c.gateLevel = gain (threshold);
    c.confidence = plain (confidence);
    c.sensitivity = plain (sensitivity);
    c.lowestNote = whole (lowest);
    c.highestNote = whole (highest);
    c.source = whole (source);
    c.channel = whole (channel);
    c.transpose = whole (transpose);
    c.bendRange = whole (bendRange);
    c.midiOut = on (midiOut);
    c.bends = on (bends);
    c.hold = on (hold);
    c.arp = on (arp);
    c.shape = whole (shape);
    // The parameter is an index, clamped so that it cannot read outside the table: 2 gives 7
    // semitones.
    c.intervalSemitones = intervalSemitones[juce::jlimit (0, 3, whole (interval))];
    c.rate = whole (rate);
    c.blend = plain (blend);
    c.detuneCents = plain (detune);
    c.cutoffHz = plain (cutoff);
    c.resonance = plain (resonance);
    c.filterEnv = plain (filterEnv);
    c.attackMs = plain (attack);
    c.releaseMs = plain (release);
    c.drive = plain (drive);
    c.glideMs = plain (glide);
    c.mix = plain (mix);
    c.outputGain = gain (output);
    c.tempoBpm = plain (tempo);

    // Keeps the note range at least one semitone wide by moving the upper end: lowest 64 with
    // highest 52 becomes 64 to 65.
    if (c.lowestNote >= c.highestNote)
        c.highestNote = c.lowestNote + 1;

    return c;
}
