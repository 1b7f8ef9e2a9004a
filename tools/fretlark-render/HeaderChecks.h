#pragma once

#include "AudioFileHeader.h"

namespace fretlark::render
{
// What a header that passed its checks lets the renderer read.
struct CheckedHeader
{
    int channels = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    double sampleRate = 0.0;
    juce::int64 dataStart = 0; // the first byte of samples
    juce::int64 dataBytes = 0; // the size of the samples, an unset one filled in from the file's end
    juce::int64 frames = 0; // as the header gives them
    juce::int64 framesHeld = 0; // what the file holds from dataStart on: fewer than frames when it was cut short

    int bytesPerFrame() const { return channels * bitsPerSample / 8; }
};

// Decides from the header alone whether the file is read, before any
// framework reader sees it: false with a one-line reason naming the field
// and its value for a rate, sample size or channel count the plug-in does
// not take, or sizes the file cannot hold.
bool checkHeader (const juce::File& file,
                  const AudioFileHeader& header,
                  const StreamingSizes& sizes,
                  CheckedHeader& checked,
                  juce::String& error);
} // namespace fretlark::render
