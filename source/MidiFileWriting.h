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
} // namespace fretlark
