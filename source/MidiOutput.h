#pragma once

#include "MidiReservePool.h"
#include "fretlark/engine/Engine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The plug-in's MIDI output: each block's generated events as MIDI bytes, in
// reserves that take turns with the host's buffer, so that the audio thread
// neither allocates nor frees whatever buffers the host hands over; and the
// note sounding at the output, which a restart must end.
class MidiOutput
{
public:
    // Room for about 7,000 events per block.
    static constexpr size_t reserveBytes = 65536;

    struct Note
    {
        int number = -1; // -1 for none
        int channel = 1;
    };

    MidiOutput();

    // Off the audio thread, while no block runs: the storage in hand and the
    // spare reserves are made whole again, and a note still sounding is owed
    // its note-off, so no receiver is left with a hanging note across a
    // restart.
    void prepare();
    // Any thread but the audio thread: frees the storage the audio thread set
    // aside and makes the spare reserves whole again.
    void refill() { spares.refill(); }

    // Audio thread: a block's events go in between beginBlock and handTo.
    void beginBlock() noexcept;
    // The note owed its note-off since a prepare, once.
    Note takeOwedNote() noexcept;
    void add (const quillon::Engine::Event& event, int offset);
    // The host's buffer leaves holding exactly this block's events.
    void handTo (juce::MidiBuffer& hostMidi);

    // Any thread.
    int soundingNote() const noexcept { return soundingNumber.load (std::memory_order_acquire); }
    Note owedNote() const noexcept;
    int spareReserves() const noexcept { return spares.wholeCount(); }

private:
    // The bytes that `outgoing` takes without growing, and those of the
    // storage lent to the host, are kept alongside: a host's own storage has
    // room for at least the events it held.
    juce::MidiBuffer outgoing;
    size_t outgoingRoom = reserveBytes;
    MidiReservePool spares { reserveBytes };
    const juce::uint8* lentStorage = nullptr;
    size_t lentRoom = 0;

    std::atomic<int> soundingNumber { -1 };
    std::atomic<int> soundingChannel { 1 };
    std::atomic<int> owedNumber { -1 };
    std::atomic<int> owedChannel { 1 };
};
