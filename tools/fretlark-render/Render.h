#pragma once

#include "InputBlocks.h"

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

// What a streamed render found, apart from the audio it handed on.
struct StreamedRendering
{
    // Every generated message, time stamped in seconds on the clock the
    // processor's take keeps, so a file written from them is its export.
    juce::MidiMessageSequence generated;
    int takeEvents = 0; // the first messages of generated, made while recording
    double takeSeconds = 0.0; // where recording stopped
    juce::int64 inputSamples = 0; // what the input really held
    juce::int64 renderedSamples = 0; // the input and the tail after it
    double secondsTaken = 0.0; // wall-clock time spent in processBlock
};

// Hears each processed block: the input as it went in and the processor's
// output, both as long as the block. False with a reason stops the render.
using BlockHandler = std::function<
    bool (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, juce::String& error)>;

// Runs the input through the processor block by block, as a host without a
// tempo would, with the bus layout set to the input's channel count, then
// tailSamples of silence so the synth can ring out. Incoming MIDI (time
// stamped in seconds) arrives at its sample. The processor must be set up
// already; progress hears the fraction done after each block. False with a
// reason when the processor cannot run at this layout or rate, or the
// handler stops it.
bool renderBlocks (QuillonProcessor& processor,
                   InputBlocks& input,
                   double sampleRate,
                   const juce::MidiMessageSequence& incoming,
                   int blockSize,
                   juce::int64 tailSamples,
                   const std::function<void (double fractionDone)>& progress,
                   const BlockHandler& handler,
                   StreamedRendering& result,
                   juce::String& error);

// The same for an input held in memory, keeping the whole output.
bool render (QuillonProcessor& processor,
             const juce::AudioBuffer<float>& input,
             double sampleRate,
             const juce::MidiMessageSequence& incoming,
             int blockSize,
             const std::function<void (double fractionDone)>& progress,
             Rendering& result,
             juce::String& error);
} // namespace fretlark::render
