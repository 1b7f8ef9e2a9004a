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

    // Gives up a target that the run has nothing for; commit leaves it alone.
    void drop (const juce::File& target);

    // Moves every temporary over its target, in the order they were added.
    bool commit (juce::String& error);

private:
    std::vector<std::unique_ptr<juce::TemporaryFile>> files;
};

// A 24-bit WAV file written a block at a time, with the given INFO texts in
// its header. Errors name the file as shownAs (the user's own name for a
// temporary) with the system's reason.
class WavStream
{
public:
    WavStream();
    ~WavStream();

    bool open (const juce::File& file,
               const juce::File& shownAs,
               double sampleRate,
               int channels,
               const juce::StringPairArray& info,
               juce::String& error);
    bool write (const juce::AudioBuffer<float>& audio, juce::String& error);
    // Completes the file; nothing may be written after.
    bool finish (juce::String& error);

private:
    juce::String failure();

    juce::File named;
    juce::FileOutputStream* output = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

bool writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file, juce::String& error);
bool writePng (const juce::Image& image, const juce::File& file, const juce::File& shownAs, juce::String& error);

// "cannot write FILE: REASON", or without the reason when there is none.
juce::String cannotWrite (const juce::File& file, const juce::String& reason);
} // namespace fretlark::render
