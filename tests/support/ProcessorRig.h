#pragma once

// Runs the real processor block by block, as a host would: prepares it, feeds
// audio and MIDI, and collects the output audio and the generated MIDI with
// the sample at which each event came.

#include "AudioCallChecks.h"
#include "EngineTestSupport.h"
#include "PluginProcessor.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rig
{
using Event = quillon::Engine::Event;
using quillon::test::TimedEvent;

// A play head that reports a tempo, or a position without one.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }

    std::optional<double> bpm;
};

using fretlark::test::toEvent;

struct IncomingMidi
{
    int offset;
    juce::MidiMessage message;
};

inline IncomingMidi controller (int offset, int number, int value, int channel = 1)
{
    return { offset, juce::MidiMessage::controllerEvent (channel, number, value) };
}

inline IncomingMidi keyDown (int offset, int note, int velocity, int channel = 1)
{
    return { offset, juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity) };
}

inline IncomingMidi keyUp (int offset, int note, int channel = 1)
{
    return { offset, juce::MidiMessage::noteOff (channel, note) };
}

inline IncomingMidi wheel (int offset, int value, int channel = 1)
{
    return { offset, juce::MidiMessage::pitchWheel (channel, value) };
}

class ProcessorRig
{
public:
    using Signal = std::function<float (juce::int64 sample, int channel)>;

    explicit ProcessorRig (double rate = 48000.0, int inputs = 2, int outputs = 2)
        : processor (std::make_unique<QuillonProcessor>())
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        const bool accepted = processor->setBusesLayout (layout);
        EXPECT_TRUE (accepted) << inputs << " in, " << outputs << " out";
        prepare (rate);
    }

    void prepare (double rate, int blockSize = 512)
    {
        sampleRate = rate;
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
    }

    void usePlayHead (std::optional<double> bpm)
    {
        playHead.bpm = bpm;
        processor->setPlayHead (&playHead);
    }

    // Processes one block. The input signal gives each input channel's sample
    // by its position in the whole run; the host's MIDI arrives at its offsets.
    const juce::AudioBuffer<float>& block (int numSamples, std::vector<IncomingMidi> midiIn = {}, bool bypassed = false)
    {
        const auto channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        buffer.setSize (channels, numSamples, false, false, true);
        buffer.clear();

        for (int channel = 0; channel < processor->getTotalNumInputChannels(); ++channel)
            for (int n = 0; n < numSamples; ++n)
                buffer.setSample (channel, n, input ? input (now + n, channel) : 0.0f);

        lastInput.makeCopyOf (buffer);

        juce::MidiBuffer midi;
        for (const auto& m : midiIn)
            midi.addEvent (m.message, m.offset);

        if (bypassed)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);

        lastBlockEvents.clear();
        for (const auto metadata : midi)
        {
            const TimedEvent timed { (int) (now + metadata.samplePosition), toEvent (metadata.getMessage()) };
            lastBlockEvents.push_back ({ metadata.samplePosition, timed.event });
            events.push_back (timed);
        }

        now += numSamples;
        return buffer;
    }

    // Runs whole blocks until at least the given number of samples has passed.
    void run (juce::int64 numSamples, int blockSize = 512)
    {
        for (juce::int64 done = 0; done < numSamples; done += blockSize)
            block (blockSize);
    }

    void set (QuillonProcessor::Parameter parameter, float plainValue) { processor->set (parameter, plainValue); }

    std::vector<TimedEvent> eventsOfType (int type) const { return quillon::test::eventsOfType (events, type); }

    float plain (QuillonProcessor::Parameter parameter) const
    {
        return processor->parameters.getRawParameterValue (QuillonProcessor::id (parameter))->load();
    }

    std::unique_ptr<QuillonProcessor> processor;
    TestPlayHead playHead;
    Signal input;
    juce::AudioBuffer<float> buffer, lastInput;
    std::vector<TimedEvent> events;          // every generated event, at its sample of the whole run
    std::vector<TimedEvent> lastBlockEvents; // the last block's, at their offsets in it
    juce::int64 now = 0;
    double sampleRate = 48000.0;
};

// Every test that produces MIDI keeps the note discipline.
class ProcessorTest : public ::testing::Test
{
protected:
    void TearDown() override { EXPECT_TRUE (quillon::test::followsNoteDiscipline (rig.events)); }

    ProcessorRig rig;
};

inline Event noteOn (int note, int velocity, int channel = 1) { return quillon::test::noteOn (note, velocity, channel); }
inline Event noteOff (int note, int channel = 1) { return quillon::test::noteOff (note, channel); }
inline Event bend (int value, int channel = 1) { return quillon::test::bend (value, channel); }
} // namespace rig
