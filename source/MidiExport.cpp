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

    fretlark::TakeTrack track (takeTempo.load (std::memory_order_acquire));
    for (int i = 0; i < count; ++i)
    {
        const auto& entry = take[(size_t) i];
        const auto event = entry.event.load();

        // Limited so that a stray entry can neither index past the key table
        // nor make a message the file format cannot hold.
        const auto midiChannel = juce::jlimit (1, 16, event.channel);
        const auto number = juce::jlimit (0, 127, event.number);
        track.add (messageFor (event, midiChannel, number), entry.seconds.load (std::memory_order_acquire));
    }

    // A note still sounding lasts until the take ends, where recording stopped.
    return track.write (takeEnd.load (std::memory_order_acquire), file, error);
}

bool QuillonProcessor::takeNeedsExport() const
{
    const auto count = takeCount.load (std::memory_order_acquire);
    return count > 0 && count != exportedTakeCount;
}
