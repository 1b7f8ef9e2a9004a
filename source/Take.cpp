/*
 * Keeps recorded events in a fixed array that one thread fills while others read. The clock
 * advances only in endBlock, so add places events relative to the block's start, and a block needs
 * beginBlock, its adds, then endBlock.
 */
#include "Take.h"

void Take::clear() noexcept
{
    eventCount.store (0, std::memory_order_release);
    full.store (false, std::memory_order_release);
    clockSeconds = 0.0;
    endSeconds.store (0.0, std::memory_order_release);
}

void Take::beginBlock (bool recording, double blockTempo) noexcept
{
    // Resuming a paused take keeps its first tempo: once the clock has passed 0, even a take
    // without events is no longer fresh.
    if (recording && ! wasRecording && eventCount.load (std::memory_order_relaxed) == 0 && clockSeconds <= 0.0)
        tempoBpm.store (blockTempo, std::memory_order_release);

    wasRecording = recording;
}

void Take::add (const Event& event, int offset) noexcept
{
    const auto count = eventCount.load (std::memory_order_relaxed);
    if (count >= maxEvents)
    {
        full.store (true, std::memory_order_release);
        return;
    }

    auto& entry = entries[(size_t) count];
    // At 48000 Hz, offset 480 in a block starting at 2.0 s gives 2.01 s.
    entry.seconds.store (clockSeconds + offset / rate, std::memory_order_release);
    entry.type.store (event.type, std::memory_order_release);
    entry.channel.store (event.channel, std::memory_order_release);
    entry.number.store (event.number, std::memory_order_release);
    entry.value.store (event.value, std::memory_order_release);
    // Published last, so a reader that sees the new count also sees the entry's fields.
    eventCount.store (count + 1, std::memory_order_release);
}

void Take::endBlock (bool recording, int numSamples) noexcept
{
    if (recording)
    {
        clockSeconds += numSamples / rate;
        endSeconds.store (clockSeconds, std::memory_order_release);
    }
}

Take::Entry Take::entry (int index) const noexcept
{
    const auto& stored = entries[(size_t) juce::jlimit (0, maxEvents - 1, index)];
    return { stored.seconds.load (std::memory_order_acquire),
             { stored.type.load (std::memory_order_acquire),
               stored.channel.load (std::memory_order_acquire),
               stored.number.load (std::memory_order_acquire),
               stored.value.load (std::memory_order_acquire) } };
}

bool Take::needsExport() const
{
    const auto events = count();
    return events > 0 && events != exportedCount;
}
