#pragma once

#include "InputBlocks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace fretlark::render
{
// A WAV or AIFF file, mono or stereo, read block by block.
class AudioFileInput : public InputBlocks
{
public:
    AudioFileInput();
    ~AudioFileInput() override;

    // Checks the file's header and opens it; false with a one-line reason,
    // and a header that fails its checks never reaches the framework's
    // reader. A file that was cut short (its header promises more audio than
    // it holds), or whose header a streaming writer left without its sizes,
    // opens with a warning and is read to its real end.
    bool open (const juce::File& file, juce::String& error);

    double sampleRate() const;
    int numChannels() const override;
    juce::int64 expectedLength() const override { return length; }
    int read (juce::AudioBuffer<float>& block, int samples) override;

    // What the user should know of how the file was read, on one line: a
    // header without its sizes, or an input shorter than its header says.
    // Empty when there is nothing to tell.
    juce::String warning() const { return notices.joinIntoString ("; "); }

private:
    class WatchedStream;

    // Where the samples start in the file, found from where the reader seeks.
    juce::int64 dataStart();
    void endAt (juce::int64 fileBytes, const juce::String& why);

    std::unique_ptr<juce::AudioFormatReader> reader;
    WatchedStream* stream = nullptr; // owned by the reader
    juce::String path;
    juce::StringArray notices;
    juce::int64 length = 0, position = 0, firstByte = 0;
    int bytesPerFrame = 0;
};
} // namespace fretlark::render
