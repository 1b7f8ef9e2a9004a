#pragma once

#include "fretlark/engine/Engine.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

// The MIDI take: the generated events recorded while record is on, each at its
// time on the take's own clock, which runs only while recording, and the file
// they are exported as. The audio thread records; the editor and the export
// read the entries below count() while it does, so every field is atomic.
class Take
{
public:
    static constexpr int maxEvents = 16384;
    using Event = quillon::Engine::Event;

    // Message thread, while no block runs.
    void prepare (double sampleRate) { rate = sampleRate; }

    // Audio thread. A clear empties the take and sets its clock back to 0.
    void clear() noexcept;
    // At a block's start: a fresh take keeps the tempo in force as it begins.
    void beginBlock (bool recording, double tempoBpm) noexcept;
    // Records an event at its sample of the block; a full take drops it and
    // says so.
    void add (const Event& event, int offset) noexcept;
    // The clock moves on by the block while recording.
    void endBlock (bool recording, int numSamples) noexcept;
    // The take's clock at the block's start, in seconds: the audio thread's,
    // or any thread's while no block runs.
    double clock() const noexcept { return clockSeconds; }

    // Any thread.
    int count() const noexcept { return eventCount.load (std::memory_order_acquire); }
    bool isFull() const noexcept { return full.load (std::memory_order_acquire); }
    // The tempo the file is written at: the one in force as the take began.
    double tempo() const noexcept { return tempoBpm.load (std::memory_order_acquire); }
    // Where the take ends: the recorded time when recording last stopped (or
    // now, while it runs). Notes still sounding there are ended there.
    double end() const noexcept { return endSeconds.load (std::memory_order_acquire); }

    struct Entry
    {
        double seconds;
        Event event;
    };
    // One of the entries below count().
    Entry entry (int index) const noexcept;

    // Writes the take as a Standard MIDI File; false with a reason on failure.
    bool writeMidi (const juce::File& file, juce::String& error) const;

    // Whether the take holds events that no export has written since it last
    // changed, so clearing it or quitting would lose them; the editor tells
    // it of each export written and each clear. Message thread.
    bool needsExport() const;
    void wasExported (int eventsWritten) { exportedCount = eventsWritten; }
    void wasCleared() { exportedCount = 0; }

private:
    struct AtomicEntry
    {
        std::atomic<double> seconds { 0.0 };
        std::atomic<int32_t> type { Event::noteOn };
        std::atomic<int32_t> channel { 1 };
        std::atomic<int32_t> number { 0 };
        std::atomic<int32_t> value { 0 };
    };

    double rate = 48000.0;
    double clockSeconds = 0.0;
    bool wasRecording = false;
    std::atomic<int> eventCount { 0 };
    std::atomic<bool> full { false };
    std::atomic<double> endSeconds { 0.0 };
    std::atomic<double> tempoBpm { 120.0 };
    std::array<AtomicEntry, maxEvents> entries;

    // The event count when an export last wrote the take; the take only
    // grows between clears, so another count means it changed since.
    int exportedCount = 0;
};
