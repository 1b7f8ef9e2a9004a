#include "PluginProcessor.h"

#include "MidiFileWriting.h"

namespace
{
using Event = quillon::Engine::Event;

juce::MidiMessage messageFor (const Event& event, int channel, int number)
{
    switch (event.type)
    {
        case Event::noteOn: return juce::MidiMessage::noteOn (channel, number, (juce::uint8) (event.value & 0xff));
        case Event::noteOff: return juce::MidiMessage::noteOff (channel, number, (juce::uint8) 0);
        case Event::pitchBend: return juce::MidiMessage::pitchWheel (channel, juce::jlimit (0, 16383, event.value));
        default: return juce::MidiMessage::controllerEvent (channel, number, juce::jlimit (0, 127, event.value));
    }
}
} // namespace

bool QuillonProcessor::exportMidi (const juce::File& file, juce::String& error) const
{
    const auto count = takeCount.load (std::memory_order_acquire);
    if (count <= 0)
    {
        error = "Record a MIDI take first.";
        return false;
    }

    const auto bpm = takeTempo.load (std::memory_order_acquire);
    auto sequence = fretlark::trackAtTempo (bpm);

    const auto ticksPerSecond = bpm * fretlark::ticksPerQuarterNote / 60.0;
    fretlark::HeldKeys keyDown {};
    double latestTick = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto& entry = take[(size_t) i];
        const auto event = entry.event.load();

        // Limited so that a stray entry can neither index past the key table
        // nor make a message the file format cannot hold.
        const auto midiChannel = juce::jlimit (1, 16, event.channel);
        const auto number = juce::jlimit (0, 127, event.number);

        if (event.type == Event::noteOn)
            keyDown[(size_t) midiChannel - 1][(size_t) number] = true;
        else if (event.type == Event::noteOff)
            keyDown[(size_t) midiChannel - 1][(size_t) number] = false;

        // Time never runs backwards in the file, even if the take did.
        latestTick = juce::jmax (latestTick, ticksPerSecond * entry.seconds.load (std::memory_order_acquire));
        sequence.addEvent (messageFor (event, midiChannel, number).withTimeStamp (latestTick));
    }

    // A note still sounding lasts until the take ends, where recording
    // stopped, and at least until the tick after the last event.
    const auto endTick = juce::jmax (latestTick + 1.0, ticksPerSecond * takeEnd.load (std::memory_order_acquire));
    fretlark::endTrack (sequence, keyDown, endTick);
    return fretlark::writeMidiTrack (sequence, file, error);
}
