/*
 * Checks how controls() turns a QuillonProcessor's parameters into the Controls snapshot that the
 * engine works with. Each case builds a processor, sets parameters in their plain units and reads
 * one snapshot, without preparing the processor or rendering audio. The tests cover the defaults,
 * the fields that are converted or corrected on the way (decibels, the note range and the interval
 * choice), and then the fields that are carried over as they are.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using P = QuillonProcessor;
using Controls = quillon::Engine::Controls;

TEST (ControlSnapshot, DefaultParametersGiveTheDefaultSnapshotWithExactGains)
{
    QuillonProcessor processor;
    // A processor with untouched parameters must agree with a default-constructed Controls, so a
    // default changed on one side only fails here.
    const auto c = processor.controls();
    const Controls d;

    // Float fields within float rounding: a skewed default passes once through
    // the normalised range on its way into the parameter.

    EXPECT_FLOAT_EQ (c.gateLevel, (float) std::pow (10.0, -2.4));
    // The two levels are checked against powers of ten instead of d: 10^(-6/20) = 0.501 for the
    // output, and likewise 10^(-48/20) = 0.00398 for the gate.
    EXPECT_FLOAT_EQ (c.outputGain, (float) std::pow (10.0, -0.3));

    EXPECT_FLOAT_EQ (c.inputGain, d.inputGain);
    EXPECT_FLOAT_EQ (c.confidence, d.confidence);
    EXPECT_FLOAT_EQ (c.sensitivity, d.sensitivity);
    EXPECT_EQ (c.lowestNote, d.lowestNote);
    EXPECT_EQ (c.highestNote, d.highestNote);
    EXPECT_EQ (c.source, d.source);
    EXPECT_EQ (c.channel, d.channel);
    EXPECT_EQ (c.transpose, d.transpose);
    EXPECT_EQ (c.bendRange, d.bendRange);
    EXPECT_EQ (c.midiOut, d.midiOut);
    EXPECT_EQ (c.bends, d.bends);
    EXPECT_EQ (c.hold, d.hold);
    EXPECT_EQ (c.arp, d.arp);
    EXPECT_EQ (c.shape, d.shape);
    EXPECT_EQ (c.intervalSemitones, d.intervalSemitones);
    EXPECT_EQ (c.rate, d.rate);
    EXPECT_FLOAT_EQ (c.blend, d.blend);
    EXPECT_FLOAT_EQ (c.detuneCents, d.detuneCents);
    EXPECT_FLOAT_EQ (c.cutoffHz, d.cutoffHz);
    EXPECT_FLOAT_EQ (c.resonance, d.resonance);
    EXPECT_FLOAT_EQ (c.filterEnv, d.filterEnv);
    EXPECT_FLOAT_EQ (c.attackMs, d.attackMs);
    EXPECT_FLOAT_EQ (c.releaseMs, d.releaseMs);
    EXPECT_FLOAT_EQ (c.drive, d.drive);
    EXPECT_FLOAT_EQ (c.glideMs, d.glideMs);
    EXPECT_FLOAT_EQ (c.mix, d.mix);
    EXPECT_FLOAT_EQ (c.tempoBpm, d.tempoBpm);
}

TEST (ControlSnapshot, LevelsInDecibelsBecomeLinearGains)
{
    // A level in dB becomes 10^(dB/20), so -18 dB gives 10^-0.9 = 0.126 and 0 dB gives exactly 1.
    // The expected values are worked out in double and rounded to float once, at the comparison.
    const struct
    {
        P::Parameter parameter;
        float decibels;
        // A pointer to member lets one loop check different fields of the snapshot.
        float Controls::*field;
        double expected;
    } cases[] = {
        { P::inputGain, -18.0f, &Controls::inputGain, std::pow (10.0, -0.9) },
        { P::inputGain, 36.0f, &Controls::inputGain, std::pow (10.0, 1.8) },
        { P::inputGain, 0.0f, &Controls::inputGain, 1.0 },
        { P::output, -30.0f, &Controls::outputGain, std::pow (10.0, -1.5) },
        { P::output, 6.0f, &Controls::outputGain, std::pow (10.0, 0.3) },
        { P::threshold, -70.0f, &Controls::gateLevel, std::pow (10.0, -3.5) },
        { P::threshold, -18.0f, &Controls::gateLevel, std::pow (10.0, -0.9) },
    };

    for (const auto& c : cases)
    {
        QuillonProcessor processor;
        processor.set (c.parameter, c.decibels);
        EXPECT_FLOAT_EQ (processor.controls().*c.field, (float) c.expected) << P::id (c.parameter) << " " << c.decibels;
    }
}

// When the limits meet or cross, the lowest note stands and the highest becomes one semitone more:
// 72 and 48 give 72 and 73, and 60 and 60 give 60 and 61. A range that is already one semitone
// wide, 59 to 60, is left alone.
TEST (ControlSnapshot, HighestNoteIsAlwaysAboveLowestNote)
{
    const struct
    {
        int lowest, highest, expectedLowest, expectedHighest;
    } cases[] = {
        { 72, 48, 72, 73 },
        { 60, 60, 60, 61 },
        { 59, 60, 59, 60 },
        { 24, 96, 24, 96 },
    };

    for (const auto& c : cases)
    {
        QuillonProcessor processor;
        processor.set (P::lowest, (float) c.lowest);
        processor.set (P::highest, (float) c.highest);
        const auto snapshot = processor.controls();
        EXPECT_EQ (snapshot.lowestNote, c.expectedLowest) << c.lowest << ".." << c.highest;
        EXPECT_EQ (snapshot.highestNote, c.expectedHighest) << c.lowest << ".." << c.highest;
    }
}

TEST (ControlSnapshot, IntervalChoiceBecomesSemitones)
{
    // Indexed by the choice: octave down, unison, fifth up, octave up. The parameter holds the
    // index and the snapshot the semitones, so reordering the choices changes what a stored
    // setting means.
    const int semitonesByChoice[] = { -12, 0, 7, 12 };
    for (int choice = 0; choice < 4; ++choice)
    {
        QuillonProcessor processor;
        processor.set (P::interval, (float) choice);
        EXPECT_EQ (processor.controls().intervalSemitones, semitonesByChoice[choice]) << "choice " << choice;
    }
}

// All the parameters are set on one processor before the snapshot is taken, so a field wired to
// the wrong parameter shows up as a wrong value.
TEST (ControlSnapshot, EveryOtherFieldFollowsItsParameter)
{
    QuillonProcessor processor;
    processor.set (P::confidence, 0.7f);
    processor.set (P::sensitivity, 3.0f);
    processor.set (P::source, 1.0f);
    processor.set (P::channel, 9.0f);
    processor.set (P::transpose, -24.0f);
    processor.set (P::bendRange, 12.0f);
    processor.set (P::midiOut, 0.0f);
    processor.set (P::bends, 1.0f);
    processor.set (P::hold, 1.0f);
    processor.set (P::arp, 1.0f);
    processor.set (P::shape, 2.0f);
    processor.set (P::rate, 2.0f);
    processor.set (P::blend, 0.25f);
    processor.set (P::detune, 30.0f);
    processor.set (P::cutoff, 900.0f);
    processor.set (P::resonance, 0.95f);
    processor.set (P::filterEnv, 0.0f);
    processor.set (P::attack, 500.0f);
    processor.set (P::release, 20.0f);
    processor.set (P::drive, 1.0f);
    processor.set (P::glide, 0.0f);
    processor.set (P::mix, 0.0f);
    processor.set (P::tempo, 300.0f);

    const auto c = processor.controls();
    EXPECT_FLOAT_EQ (c.confidence, 0.7f);
    EXPECT_FLOAT_EQ (c.sensitivity, 3.0f);
    EXPECT_EQ (c.source, 1);
    EXPECT_EQ (c.channel, 9);
    EXPECT_EQ (c.transpose, -24);
    EXPECT_EQ (c.bendRange, 12);
    // On/off parameters are set as 0 or 1 and arrive as bool.
    EXPECT_FALSE (c.midiOut);
    EXPECT_TRUE (c.bends);
    EXPECT_TRUE (c.hold);
    EXPECT_TRUE (c.arp);
    EXPECT_EQ (c.shape, 2);
    EXPECT_EQ (c.rate, 2);
    EXPECT_FLOAT_EQ (c.blend, 0.25f);
    EXPECT_FLOAT_EQ (c.detuneCents, 30.0f);
    // Cutoff, attack and release get a fixed tolerance of 0.01, because going through the
    // normalised range and back can cost more than the four float steps EXPECT_FLOAT_EQ allows.
    // Near 900 one such step is only about 0.00006.
    EXPECT_NEAR (c.cutoffHz, 900.0f, 0.01f);
    EXPECT_FLOAT_EQ (c.resonance, 0.95f);
    EXPECT_FLOAT_EQ (c.filterEnv, 0.0f);
    EXPECT_NEAR (c.attackMs, 500.0f, 0.01f);
    EXPECT_NEAR (c.releaseMs, 20.0f, 0.01f);
    EXPECT_FLOAT_EQ (c.drive, 1.0f);
    EXPECT_FLOAT_EQ (c.glideMs, 0.0f);
    EXPECT_FLOAT_EQ (c.mix, 0.0f);
    EXPECT_FLOAT_EQ (c.tempoBpm, 300.0f);
}

} // namespace
