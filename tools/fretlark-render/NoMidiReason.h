#pragma once

#include "PluginProcessor.h"

namespace fretlark::render
{
// Why a run generated no MIDI at all, as the settings explain it: MIDI output
// switched off, a MIDI control source that leaves the guitar untracked, a MIDI
// input without notes, a tracked channel that is silent while the other one
// carries the guitar, or else a guitar too quiet for the tracking gate.
enum class NoteSource
{
    tracked, // the live path follows the guitar
    midiFile, // --midi-in
    transcribed // --transcribe
};

// The largest magnitude of each channel of the input as it went in.
struct ChannelPeaks
{
    int channels = 1;
    float peak[2] = {};

    void add (const juce::AudioBuffer<float>& block);
};

juce::String noMidiReason (const QuillonProcessor& processor,
                           const juce::String& inputName,
                           NoteSource source,
                           const ChannelPeaks& input);
} // namespace fretlark::render
