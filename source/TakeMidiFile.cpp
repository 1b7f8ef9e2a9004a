#include "Take.h"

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

bool Take::writeMidi (const juce::File& file, juce::String& error) const
{
    const auto events = count();
    if (events <= 0)
    {
        error = "Record a MIDI take first.";
        return false;
    }

    fretlark::TakeTrack track (tempo());
    for (int i = 0; i < events; ++i)
    {
        const auto [seconds, event] = entry (i);

        // Limited so that a stray entry can neither index past the key table
        // nor make a message the file format cannot hold.
        const auto midiChannel = juce::jlimit (1, 16, event.channel);
        const auto number = juce::jlimit (0, 127, event.number);
        track.add (messageFor (event, midiChannel, number), seconds);
    }

    // A note still sounding lasts until the take ends, where recording stopped.
    return track.write (end(), file, error);
}
