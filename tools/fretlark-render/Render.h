#pragma once

#include "PluginProcessor.h"

#include <functional>

namespace fretlark::render
{
struct Rendering
{
    juce::AudioBuffer<float> output; // as many channels as the input
    juce::MidiMessageSequence generated; // every generated message, time stamped in seconds
    double secondsTaken = 0.0; // wall-clock time spent in processBlock
};

// Runs the input through the processor block by block, as a host without a
// tempo would, with the bus layout set to the input's channel count. Incoming
// MIDI (time stamped in seconds) arrives at its sample. The processor must be
// set up already; progress hears the fraction done after each block. False
// with a reason when the processor cannot run at this layout or rate.
bool render (QuillonProcessor& processor,
             const juce::AudioBuffer<float>& input,
             double sampleRate,
             const juce::MidiMessageSequence& incoming,
             int blockSize,
             const std::function<void (double fractionDone)>& progress,
             Rendering& result,
             juce::String& error);
} // namespace fretlark::render
