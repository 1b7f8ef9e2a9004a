#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

// Whole MIDI reserves waiting for the audio thread, in a few fixed slots. The
// audio thread trades storage it must not write into (a host's, of unknown
// room) for a whole reserve, and that storage waits in the slot until another
// thread frees it and makes the slot whole again: the audio thread neither
// allocates nor frees. Each slot is handed between the two sides by its state
// alone, without a lock.
class MidiReservePool
{
public:
    static constexpr int slotCount = 8;

    explicit MidiReservePool (size_t bytesPerReserve);

    // Audio thread: swaps `storage` for a whole reserve. False when none is
    // ready, and then `storage` is left as it is.
    bool exchange (juce::MidiBuffer& storage) noexcept;

    // Any thread but the audio thread: frees what was set aside and fills
    // those slots with whole reserves again.
    void refill();

    int wholeCount() const noexcept;

private:
    enum State
    {
        whole,
        setAside,
        refilling
    };

    struct Slot
    {
        juce::MidiBuffer storage;
        std::atomic<int> state { whole };
    };

    const size_t bytesPerReserve;
    std::array<Slot, slotCount> slots;
};
