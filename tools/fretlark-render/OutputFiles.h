#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace fretlark::render
{
// The run's outputs, each written to a temporary file beside its target and
// renamed over the target only when all of them are complete. Temporaries
// still here when this goes away (a failed run) are removed.
class PendingOutputs
{
public:
    // False with a reason when the target's folder cannot take the file.
    bool add (const juce::File& target, juce::String& error);

    // Where to write the target's contents until commit.
    juce::File temporaryFor (const juce::File& target) const;

    // Moves every temporary over its target, in the order they were added.
    bool commit (juce::String& error);

private:
    std::vector<std::unique_ptr<juce::TemporaryFile>> files;
};

// A 24-bit WAV file written a block at a time.
class WavStream
{
public:
    WavStream();
    ~WavStream();

    bool open (const juce::File& target, double sampleRate, int channels, juce::String& error);
    bool write (const juce::AudioBuffer<float>& audio, juce::String& error);
    // Completes the file; nothing may be written after.
    bool finish (juce::String& error);

private:
    juce::File file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

bool writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file, juce::String& error);
bool writePng (const juce::Image& image, const juce::File& file, juce::String& error);
} // namespace fretlark::render
