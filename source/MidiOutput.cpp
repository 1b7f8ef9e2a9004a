#include "MidiOutput.h"

using Event = quillon::Engine::Event;

MidiOutput::MidiOutput()
{
    outgoing.ensureSize (reserveBytes);
}

void MidiOutput::prepare()
{
    const auto oldNote = soundingNumber.exchange (-1);
    if (oldNote >= 0)
    {
        owedChannel.store (soundingChannel.load (std::memory_order_acquire), std::memory_order_release);
        owedNumber.store (oldNote, std::memory_order_release);
    }

    outgoing.ensureSize (reserveBytes);
    outgoingRoom = reserveBytes;
    spares.refill();
}

void MidiOutput::beginBlock() noexcept
{
    // Storage with less room than a reserve is traded for a whole spare one
    // before anything is written into it.
    if (outgoingRoom < reserveBytes && spares.exchange (outgoing))
        outgoingRoom = reserveBytes;
    outgoing.clear();
}

MidiOutput::Note MidiOutput::takeOwedNote() noexcept
{
    const auto number = owedNumber.exchange (-1, std::memory_order_acq_rel);
    return { number, owedChannel.load (std::memory_order_acquire) };
}

MidiOutput::Note MidiOutput::owedNote() const noexcept
{
    return { owedNumber.load (std::memory_order_acquire), owedChannel.load (std::memory_order_acquire) };
}

void MidiOutput::add (const Event& event, int offset)
{
    const auto status = [&event] (int kind) { return (juce::uint8) (kind + ((event.channel - 1) & 0x0f)); };
    const auto data = [] (int value) { return (juce::uint8) value; };

    switch (event.type)
    {
        case Event::noteOn:
        {
            soundingChannel.store (event.channel, std::memory_order_release);
            soundingNumber.store (event.number, std::memory_order_release);
            const juce::uint8 bytes[] { status (0x90), data (event.number), (juce::uint8) (event.value & 0xff) };
            outgoing.addEvent (bytes, 3, offset);
            break;
        }
        case Event::noteOff:
        {
            if (soundingNumber.load (std::memory_order_acquire) == event.number
                && soundingChannel.load (std::memory_order_acquire) == event.channel)
                soundingNumber.store (-1, std::memory_order_release);
            const juce::uint8 bytes[] { status (0x80), data (event.number), 0 };
            outgoing.addEvent (bytes, 3, offset);
            break;
        }
        case Event::pitchBend:
        {
            const juce::uint8 bytes[] { status (0xe0), data (event.value & 0x7f), data ((event.value >> 7) & 0x7f) };
            outgoing.addEvent (bytes, 3, offset);
            break;
        }
        case Event::controller:
        {
            const juce::uint8 bytes[] { status (0xb0), data (event.number), data (event.value) };
            outgoing.addEvent (bytes, 3, offset);
            break;
        }
        default: break;
    }
}

void MidiOutput::handTo (juce::MidiBuffer& hostMidi)
{
    // Nothing grows or is freed on the audio thread. A host keeps its buffer
    // from block to block, so from the second block on it hands back the
    // storage it was lent and the two take turns, by a trade of storage:
    // nothing is copied. Storage of the host's own (at the first block, or
    // from a host that hands over another buffer) holds at least the incoming
    // events, so events that take no more room than those are copied into it.
    // Only more events than that are traded for it: the host keeps our
    // reserve, and its storage, of no known room beyond those events, is
    // traded for a whole spare reserve at the next block; another thread
    // frees it and makes the spare whole again.
    //
    // Only a host that walks off with more reserves than there are spares
    // between two refills leaves none ready: the storage in hand then grows
    // as the block needs, the one allocation left, so that every event still
    // reaches the host in its block and no note is left hanging.
    const bool hostHoldsOurs = lentStorage != nullptr && hostMidi.data.begin() == lentStorage;
    if (! hostHoldsOurs && outgoing.data.size() <= hostMidi.data.size())
    {
        hostMidi.data.clearQuick();
        hostMidi.data.addArray (outgoing.data.begin(), outgoing.data.size());
        lentStorage = nullptr;
        return;
    }

    const auto hostRoom = hostHoldsOurs ? lentRoom : (size_t) hostMidi.data.size();
    lentStorage = outgoing.data.begin();
    lentRoom = outgoingRoom;
    hostMidi.swapWith (outgoing);
    outgoingRoom = hostRoom;
}
