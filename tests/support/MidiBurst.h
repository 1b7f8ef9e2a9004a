#pragma once

#include "SoakRandom.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Incoming MIDI as hosts and controllers deliver it, at its worst: notes on
// every channel (including velocity 0), the pitch wheel, the learned
// controllers, unlearned ones, 120 and 123, messages Fretlark ignores, system
// exclusive, and events at or beyond the block's end.
class MidiBurst
{
public:
    explicit MidiBurst (uint32_t seed) : random (seed) {}

    // Adds count events to a block of numSamples; learned holds the four
    // learned controller numbers (-1 for none).
    void add (juce::MidiBuffer& midi, int count, int numSamples, const std::array<int, 4>& learned)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto offset = random.chance (0.02) ? numSamples + random.integer (0, 64)
                                                     : random.integer (0, juce::jmax (0, numSamples - 1));
            const auto channel = random.chance (0.7) ? 1 : random.integer (1, 16);
            midi.addEvent (message (channel, learned), offset);
        }
    }

private:
    juce::MidiMessage message (int channel, const std::array<int, 4>& learned)
    {
        const auto note = random.integer (0, 127);
        const auto value = random.integer (0, 127);

        switch (random.integer (0, 11))
        {
            case 0:
            case 1:
            case 2: return juce::MidiMessage::noteOn (channel, note, (juce::uint8) value);
            case 3:
            case 4: return juce::MidiMessage::noteOff (channel, note);
            case 5: return juce::MidiMessage::pitchWheel (channel, random.integer (0, 16383));
            case 6:
            case 7:
            {
                const auto learnedNumber = learned[(size_t) random.integer (0, 3)];
                return juce::MidiMessage::controllerEvent (channel, learnedNumber >= 0 ? learnedNumber : note, value);
            }
            case 8: return juce::MidiMessage::controllerEvent (channel, random.chance (0.5) ? 120 : 123, value);
            case 9: return juce::MidiMessage::controllerEvent (channel, note, value);
            case 10:
            {
                switch (random.integer (0, 2))
                {
                    case 0: return juce::MidiMessage::programChange (channel, note);
                    case 1: return juce::MidiMessage::channelPressureChange (channel, value);
                    default: return juce::MidiMessage::aftertouchChange (channel, note, value);
                }
            }
            default:
            {
                const juce::uint8 bytes[] { 0xf0, 0x7d, (juce::uint8) note, (juce::uint8) value, 0x01, 0xf7 };
                return juce::MidiMessage (bytes, (int) sizeof (bytes));
            }
        }
    }

    SoakRandom random;
};
