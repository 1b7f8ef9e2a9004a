/*
 * Keeps each slot's storage with one side at a time: exchange() takes a whole slot and leaves it
 * setAside, refill() claims such slots and makes them whole, and wholeCount() only reads the
 * states.
 */
#include "MidiReservePool.h"

MidiReservePool::MidiReservePool (size_t bytes) : bytesPerReserve (bytes)
{
    for (auto& slot : slots)
        slot.storage.ensureSize (bytesPerReserve);
}

bool MidiReservePool::exchange (juce::MidiBuffer& storage) noexcept
{
    for (auto& slot : slots)
    {
        if (slot.state.load (std::memory_order_acquire) != whole)
            continue;

        storage.swapWith (slot.storage);
        // Stored after the swap, with release, so the thread that claims the slot sees the traded
        // storage.
        slot.state.store (setAside, std::memory_order_release);
        return true;
    }
    return false;
}

void MidiReservePool::refill()
{
    for (auto& slot : slots)
    {
        // Claimed first, so that two threads refilling at once never share a slot.
        auto expected = (int) setAside;
        if (! slot.state.compare_exchange_strong (expected, refilling, std::memory_order_acq_rel))
            continue;

        // Holds the old storage after the swap and frees it at the end of this pass.
        juce::MidiBuffer wholeReserve;
        wholeReserve.ensureSize (bytesPerReserve);
        slot.storage.swapWith (wholeReserve);
        slot.state.store (whole, std::memory_order_release);
    }
}

int MidiReservePool::wholeCount() const noexcept
{
    int count = 0;
    for (const auto& slot : slots)
        count += slot.state.load (std::memory_order_acquire) == whole ? 1 : 0;
    return count;
}
