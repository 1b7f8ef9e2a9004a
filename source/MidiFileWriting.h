#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace fretlark
{
// The resolution of every MIDI file Fretlark writes.
constexpr int ticksPerQuarterNote = 960;

// A track's first event: the tempo its ticks are counted at.
juce::MidiMessageSequence trackAtTempo (double bpm);

// Channel and key of every note still held.
using HeldKeys = std::array<std::array<bool, 128>, 16>;

// Ends a track so that a receiver is left with no hanging note and every
// channel's bend centred: the held notes' note-offs at endTick, then a
// centred pitch wheel on all 16 channels a tick later.
void endTrack (juce::MidiMessageSequence& sequence, const HeldKeys& held, double endTick);

// Writes the track as a one-track Standard MIDI File, replacing the file.
// False with the reason shown to the user on failure.
bool writeMidiTrack (juce::MidiMessageSequence& sequence, const juce::File& file, juce::String& error);

// A recorded take as its MIDI file holds it: the messages in the order they
// were played, each at its time on the take's clock, in ticks at the take's
// tempo. Whoever recorded the take, the plug-in or the renderer, writes the
// same file of the same messages.
class TakeTrack
{
public:
    explicit TakeTrack (double bpm);

    void add (const juce::MidiMessage& message, double seconds);

    // Ends every note still held where the take ends (and at least a tick
    // after the last message), then writes the file as writeMidiTrack does.
    bool write (double takeEndSeconds, const juce::File& file, juce::String& error);

private:
    double ticksPerSecond;
    juce::MidiMessageSequence sequence;
    HeldKeys held{};
    double latestTick = 0.0;
};
} // namespace fretlark
