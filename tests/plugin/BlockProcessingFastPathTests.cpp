// The real processBlock against its sample loop written the plain way over the
// plain engine kept in tests/engine/reference and the tracker's plain
// difference function: the example phrase and plucked and noisy inputs give
// the same MIDI events at the same samples, and output samples within 1e-5,
// for every factory sound and at three rates. And MIDI keys with learned
// controllers sound exactly alike in any block size, however the block's
// runs of samples fall.

#include "Phrase.h"
#include "PlainDifferenceFunction.h"
#include "PlainSampleLoop.h"
#include "ProcessorRig.h"

#include <random>

namespace
{
using quillon::test::TimedEvent;
using Controls = quillon::Engine::Controls;
using Event = quillon::Engine::Event;

struct Rendered
{
    std::vector<TimedEvent> events;
    std::vector<float> left, right;
};

// The whole input through the plain sample loop in one block, over the plain
// engine whose tracker takes the plain direct sums for its difference function.
Rendered plainBlockPath (const Controls& s, const std::vector<float>& input, double rate)
{
    Rendered result;
    result.left.resize (input.size());
    result.right.resize (input.size());
    quillon::plain::Engine engine;
    engine.prepare (rate);
    engine.tracker.differenceOverride = quillon::reference::plainDifferenceFunction;
    quillon::plain::processBlock (engine,
                                  s,
                                  input.data(),
                                  result.left.data(),
                                  result.right.data(),
                                  (int) input.size(),
                                  [&result] (const Event& e, int offset) {
                                      result.events.push_back ({ offset, e });
                                  });
    return result;
}

struct Case
{
    const char* name;
    int sound; // a factory sound, or -1 for the defaults
    double rate;
    int blockSize;
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

// The example phrase as it is, or as a real pickup would hear it, with mains
// hum and the noises of the pick and the fretting hand.
std::vector<float> examplePhrase (double rate, bool withNoises)
{
    auto text = juce::File (FRETLARK_EXAMPLE_PHRASE).loadFileAsString();
    if (withNoises)
        text << "\nhum 50 0.02\npicknoise 0.5\nfretnoise 0.4\n";

    fretlark::pluck::Phrase phrase;
    juce::String error;
    const bool parsed = fretlark::pluck::parsePhrase (text, phrase, error);
    EXPECT_TRUE (parsed) << error;
    const auto audio = fretlark::pluck::playPhrase (phrase, rate);
    return { audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples() };
}

// Plucked strings, loud noise, a hot input beyond the tracker's limit, and a
// soft crackle with dropouts to NaN.
std::vector<float> pluckedAndNoisy (double rate)
{
    std::vector<float> input;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const auto& [hz, amplitude] :
         { std::pair{ 98.0, 0.6f }, std::pair{ 220.0, 0.2f }, std::pair{ 220.0, 0.9f }, std::pair{ 523.25, 0.4f } })
    {
        quillon::test::PluckedString string (hz, amplitude, rate, 0.996f, (uint32_t) hz);
        for (int n = 0; n < (int) (0.45 * rate); ++n)
            input.push_back (string.next());
    }

    for (int n = 0; n < (int) (0.25 * rate); ++n)
        input.push_back (0.5f * noise (random));

    quillon::test::PluckedString hot (146.83, 6.0f, rate, 0.996f, 9);
    for (int n = 0; n < (int) (0.4 * rate); ++n)
        input.push_back (hot.next());

    for (int n = 0; n < (int) (0.3 * rate); ++n)
        input.push_back (n % 997 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.01f * noise (random));

    input.resize (input.size() + (size_t) (0.3 * rate), 0.0f);
    return input;
}

class BlockProcessingFastPath : public ::testing::TestWithParam<Case>
{
protected:
    void check (const std::vector<float>& input)
    {
        const auto& c = GetParam();
        rig::ProcessorRig rig (c.rate, 1, 2);
        rig.prepare (c.rate, c.blockSize);

        if (c.sound >= 0)
            rig.processor->preset (c.sound);

        rig.block (0); // serves the preset's reset request before the input starts
        const auto controls = rig.processor->controls();

        Rendered fast;
        rig.input = [&input] (juce::int64 n, int) { return n < (juce::int64) input.size() ? input[(size_t) n] : 0.0f; };

        while (rig.now < (juce::int64) input.size())
        {
            const auto& out =
                rig.block ((int) juce::jmin ((juce::int64) c.blockSize, (juce::int64) input.size() - rig.now));
            for (int n = 0; n < out.getNumSamples(); ++n)
            {
                fast.left.push_back (out.getSample (0, n));
                fast.right.push_back (out.getSample (1, n));
            }
        }

        const auto plain = plainBlockPath (controls, input, c.rate);

        ASSERT_GT (plain.events.size(), 10u) << "the input should play notes";
        ASSERT_EQ (rig.events.size(), plain.events.size()) << "the two paths should generate as many events";
        for (size_t i = 0; i < plain.events.size(); ++i)
        {
            ASSERT_EQ (rig.events[i].sample, plain.events[i].sample) << "event " << i;
            ASSERT_EQ (rig.events[i].event, plain.events[i].event)
                << "event " << i << " at sample " << plain.events[i].sample;
        }

        double largest = 0.0;
        for (size_t n = 0; n < input.size(); ++n)
            largest = std::max ({ largest,
                                  std::abs ((double) fast.left[n] - plain.left[n]),
                                  std::abs ((double) fast.right[n] - plain.right[n]) });

        EXPECT_LE (largest, 1.0e-5) << "output samples of the fast path differ from the plain one's";
    }
};

TEST_P (BlockProcessingFastPath, PlaysTheExamplePhraseAsThePlainPathDoes)
{
    check (examplePhrase (GetParam().rate, false));
}

TEST_P (BlockProcessingFastPath, PlaysTheExamplePhraseWithPickupNoisesAsThePlainPathDoes)
{
    check (examplePhrase (GetParam().rate, true));
}

TEST_P (BlockProcessingFastPath, PlaysPluckedAndNoisyInputAsThePlainPathDoes)
{
    check (pluckedAndNoisy (GetParam().rate));
}

INSTANTIATE_TEST_SUITE_P (FactorySoundsAndRates,
                          BlockProcessingFastPath,
                          ::testing::Values (Case{ "TheDefaultsAt48kHzIn128SampleBlocks", -1, 48000.0, 128 },
                                             Case{ "BassBeneathTheRiffAt44kHzIn441SampleBlocks", 0, 44100.0, 441 },
                                             Case{ "SawbladeLeadAt96kHzIn128SampleBlocks", 1, 96000.0, 128 },
                                             Case{ "MidnightArpeggioAt48kHzIn512SampleBlocks", 2, 48000.0, 512 },
                                             Case{ "SynthBrassPickingAt48kHzIn32SampleBlocks", 3, 48000.0, 32 },
                                             Case{ "GuitarAndSubUnisonAt48kHzIn2048SampleBlocks", 4, 48000.0, 2048 }),
                          [] (const auto& c) { return std::string (c.param.name); });

} // namespace

namespace
{
// Incoming MIDI at its sample of the whole run.
struct TimedMidi
{
    juce::int64 sample;
    juce::MidiMessage message;
};

// Plays MIDI keys with learned controllers moving the filter and the drive,
// in blocks of the given size; returns the left output and the events.
Rendered playKeysInBlocksOf (int blockSize)
{
    rig::ProcessorRig rig (48000.0, 1, 2);
    rig.prepare (48000.0, blockSize);
    rig.set (QuillonProcessor::source, 1.0f);
    rig.set (QuillonProcessor::ccX, 20.0f);
    rig.set (QuillonProcessor::ccY, 21.0f);

    std::vector<TimedMidi> performance;
    for (int i = 0; i < 12; ++i)
    {
        const juce::int64 at = 900 + i * 3001;
        performance.push_back ({ at, juce::MidiMessage::noteOn (1, 40 + 5 * (i % 7), (juce::uint8) (30 + 8 * i)) });
        performance.push_back ({ at + 700 + i, juce::MidiMessage::controllerEvent (1, 21, (i * 37) % 128) });
        performance.push_back ({ at + 1500 - i, juce::MidiMessage::controllerEvent (1, 20, (i * 53) % 128) });
        performance.push_back ({ at + 1777, juce::MidiMessage::pitchWheel (1, 4096 + i * 700) });
        if (i % 3 != 2)
            performance.push_back ({ at + 2600, juce::MidiMessage::noteOff (1, 40 + 5 * (i % 7)) });
    }

    Rendered result;
    constexpr juce::int64 length = 40000;
    size_t next = 0;

    while (rig.now < length)
    {
        const auto size = (int) juce::jmin ((juce::int64) blockSize, length - rig.now);
        std::vector<rig::IncomingMidi> midiIn;
        for (; next < performance.size() && performance[next].sample < rig.now + size; ++next)
            midiIn.push_back ({ (int) (performance[next].sample - rig.now), performance[next].message });

        const auto& out = rig.block (size, midiIn);
        for (int n = 0; n < size; ++n)
            result.left.push_back (out.getSample (0, n));
    }

    result.events = rig.events;
    return result;
}

TEST (BlockProcessingRuns, MidiKeysAndLearnedControllersSoundTheSameInAnyBlockSize)
{
    // In one-sample blocks every sample is driven and mixed at once; longer
    // blocks gather runs that a refreshed snapshot cuts.
    const auto reference = playKeysInBlocksOf (1);
    ASSERT_GT (reference.events.size(), 20u) << "the keys should play";

    for (const int blockSize : { 7, 64, 100, 512, 2048 })
    {
        const auto blocks = playKeysInBlocksOf (blockSize);
        ASSERT_EQ (blocks.events.size(), reference.events.size()) << blockSize << "-sample blocks";
        for (size_t i = 0; i < reference.events.size(); ++i)
        {
            ASSERT_EQ (blocks.events[i].sample, reference.events[i].sample)
                << blockSize << "-sample blocks, event " << i;
            ASSERT_EQ (blocks.events[i].event, reference.events[i].event) << blockSize << "-sample blocks, event " << i;
        }

        double largest = 0.0;
        for (size_t n = 0; n < reference.left.size(); ++n)
            largest = std::max (largest, std::abs ((double) blocks.left[n] - reference.left[n]));

        EXPECT_EQ (largest, 0.0) << "in " << blockSize << "-sample blocks the output differs from one-sample blocks";
    }
}
} // namespace
