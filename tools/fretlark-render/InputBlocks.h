#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace fretlark::render
{
// Where the renderer takes its input from, one block at a time, so that an
// input of any length costs the same memory.
class InputBlocks
{
public:
    virtual ~InputBlocks() = default;

    virtual int numChannels() const = 0;

    // How many samples the input is expected to hold, for the progress bar;
    // an input that ends early holds fewer.
    virtual juce::int64 expectedLength() const = 0;

    // Fills the first `samples` samples of every channel of block and returns
    // how many of them are the input's: fewer at its end, 0 after it.
    virtual int read (juce::AudioBuffer<float>& block, int samples) = 0;
};

// A buffer already in memory.
class BufferInput : public InputBlocks
{
public:
    explicit BufferInput (const juce::AudioBuffer<float>& source) : buffer (source) {}

    int numChannels() const override { return buffer.getNumChannels(); }
    juce::int64 expectedLength() const override { return buffer.getNumSamples(); }
    int read (juce::AudioBuffer<float>& block, int samples) override;

private:
    const juce::AudioBuffer<float>& buffer;
    int position = 0;
};

// Mono silence of a given length, which a MIDI input plays over.
class SilentInput : public InputBlocks
{
public:
    explicit SilentInput (juce::int64 samples) : length (samples) {}

    int numChannels() const override { return 1; }
    juce::int64 expectedLength() const override { return length; }
    int read (juce::AudioBuffer<float>& block, int samples) override;

private:
    juce::int64 length;
    juce::int64 position = 0;
};
} // namespace fretlark::render
