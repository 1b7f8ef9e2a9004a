/*
 * Checks what preset does to a QuillonProcessor: which parameters it writes, which it leaves, how
 * it treats an index outside the table, and what a listening host hears of it. The expectations
 * sit in two tables that share no parameter: expectedSounds lists the 14 fields a sound sets, and
 * playerSettings lists 20 it must not touch. Hold is in neither, since it is switched off without
 * being part of a record. A row's position in expectedSounds is also the index given to preset, so
 * the rows must keep the chooser's order.
 */
#include "ParameterValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <set>
#include <vector>

namespace
{
using P = QuillonProcessor;

// A row pairs each parameter with its plain value, not the normalised one. The name only labels
// failure messages here; no test compares it with a name held by the processor.
struct ExpectedSound
{
    const char* name;
    std::vector<std::pair<P::Parameter, float>> values;
};

// The five factory sounds in chooser order, every field in plain units.
const ExpectedSound expectedSounds[] = {
    { "Bass Beneath the Riff",
      { { P::shape, 0 }, { P::interval, 0 }, { P::transpose, -12 }, { P::cutoff, 650 }, { P::resonance, 0.25f },
        { P::filterEnv, 0.5f }, { P::blend, 0.3f }, { P::detune, 6 }, { P::attack, 4 }, { P::release, 150 },
        { P::drive, 0.4f }, { P::glide, 18 }, { P::mix, 1.0f }, { P::arp, 0 } } },
    { "Sawblade Lead",
      { { P::shape, 0 }, { P::interval, 1 }, { P::transpose, 0 }, { P::cutoff, 1300 }, { P::resonance, 0.35f },
        { P::filterEnv, 0.65f }, { P::blend, 0.5f }, { P::detune, 12 }, { P::attack, 3 }, { P::release, 180 },
        { P::drive, 0.35f }, { P::glide, 35 }, { P::mix, 1.0f }, { P::arp, 0 } } },
    { "Midnight Arpeggio",
      { { P::shape, 1 }, { P::interval, 2 }, { P::transpose, 0 }, { P::cutoff, 850 }, { P::resonance, 0.45f },
        { P::filterEnv, 0.6f }, { P::blend, 0.35f }, { P::detune, 5 }, { P::attack, 2 }, { P::release, 120 },
        { P::drive, 0.2f }, { P::glide, 12 }, { P::mix, 1.0f }, { P::arp, 1 } } },
    { "Synth Brass Picking",
      { { P::shape, 0 }, { P::interval, 1 }, { P::transpose, 0 }, { P::cutoff, 900 }, { P::resonance, 0.3f },
        { P::filterEnv, 0.7f }, { P::blend, 0.5f }, { P::detune, 7 }, { P::attack, 25 }, { P::release, 250 },
        { P::drive, 0.08f }, { P::glide, 25 }, { P::mix, 1.0f }, { P::arp, 0 } } },
    { "Guitar + Sub Unison",
      { { P::shape, 2 }, { P::interval, 0 }, { P::transpose, 0 }, { P::cutoff, 2000 }, { P::resonance, 0.12f },
        { P::filterEnv, 0.15f }, { P::blend, 0.45f }, { P::detune, 0 }, { P::attack, 2 }, { P::release, 120 },
        { P::drive, 0.1f }, { P::glide, 8 }, { P::mix, 0.6f }, { P::arp, 0 } } },
};

// Everything a sound must leave as the player set it, each away from its default.
const std::pair<P::Parameter, float> playerSettings[] = {
    { P::inputGain, 7.5f }, { P::threshold, -55.5f }, { P::confidence, 0.9f }, { P::sensitivity, 2.25f },
    { P::lowest, 40 },      { P::highest, 77 },       { P::inputChannel, 2 },  { P::source, 1 },
    { P::midiOut, 0 },      { P::channel, 11 },       { P::bends, 1 },         { P::bendRange, 12 },
    { P::output, -12.5f },  { P::rate, 2 },           { P::tempo, 96 },        { P::record, 1 },
    { P::ccX, 74 },         { P::ccY, 71 },           { P::ccHold, 64 },       { P::ccPanic, 0 },
};

TEST (Presets, EachSoundSetsEveryFieldOfItsRecordTurnsHoldOffAndRequestsAReset)
{
    for (int index = 0; index < (int) std::size (expectedSounds); ++index)
    {
        const auto& sound = expectedSounds[index];

        // Start with the arpeggiator and hold on and a mix no sound uses, so
        // that switching them off and setting the mix are really seen.
        QuillonProcessor processor;
        processor.set (P::arp, 1.0f);
        processor.set (P::hold, 1.0f);
        processor.set (P::mix, 0.25f);

        processor.preset (index);

        const auto values = plainValues (processor);
        // The allowed error grows with the value: a cutoff of 650 may be off by 0.0065, while a
        // resonance of 0.25 uses the floor of 0.00001.
        for (const auto& [parameter, expected] : sound.values)
            EXPECT_NEAR (values[parameter], expected, 1.0e-5f * std::max (1.0f, std::abs (expected)))
                << sound.name << ": " << P::id (parameter);
        EXPECT_EQ (values[P::hold], 0.0f) << sound.name << " left hold on";
        EXPECT_TRUE (processor.resetRequest.load()) << sound.name << " requested no engine reset";
    }
}

TEST (Presets, IndicesOutsideTheTableChooseTheNearestEnd)
{
    // 5 and -1 are the first indices past either end; INT_MAX and INT_MIN would expose arithmetic
    // that overflows before the index is limited.
    const std::pair<int, int> cases[] = { { 5, 4 }, { 7, 4 }, { INT_MAX, 4 }, { -1, 0 }, { -3, 0 }, { INT_MIN, 0 } };

    for (const auto& [index, chosen] : cases)
    {
        // Both processors start from the same defaults and should make the same writes, so whole
        // value sets can be compared without a tolerance.
        QuillonProcessor outside, inside;
        outside.preset (index);
        inside.preset (chosen);
        EXPECT_EQ (plainValues (outside), plainValues (inside)) << "preset (" << index << ") should apply sound " << chosen;
    }
}

TEST (Presets, LeaveTrackingMidiTempoOutputRecordingAndLearnedControllersAlone)
{
    for (int index = 0; index < (int) std::size (expectedSounds); ++index)
    {
        QuillonProcessor processor;
        for (const auto& [parameter, value] : playerSettings)
            processor.set (parameter, value);
        // The values are read back instead of taken from the table, so any rounding inside set is
        // already in them and the comparison can be exact.
        const auto before = plainValues (processor);

        processor.preset (index);

        const auto after = plainValues (processor);
        for (const auto& [parameter, value] : playerSettings)
            EXPECT_EQ (after[parameter], before[parameter]) << expectedSounds[index].name << " changed " << P::id (parameter);
    }
}

// Records what a host would be told.
struct HostView : juce::AudioProcessorListener
{
    // A set keeps each index once, so repeated reports for one parameter look like a single
    // report.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }

    std::set<int> changed;
    int gestures = 0;
};

TEST (Presets, TheHostIsToldOfEverySoundParameterAndHoldWithoutGestures)
{
    // The indices a listener receives are compared directly with Parameter enumerators, so this
    // holds only while the host's parameter order equals the enum's.
    std::set<int> expected { P::hold };
    for (const auto& field : expectedSounds[2].values)
        expected.insert (field.first);

    QuillonProcessor processor;
    HostView host;
    processor.addListener (&host);
    processor.preset (2);
    // Only what is reported during preset itself counts. The listener must also be gone before
    // host is destroyed, which happens ahead of processor because host was declared later.
    processor.removeListener (&host);

    EXPECT_EQ (host.changed, expected) << "the host heard of other parameters than the sound's and hold";
    EXPECT_EQ (host.gestures, 0) << "a sound is applied without change gestures";
}

} // namespace
