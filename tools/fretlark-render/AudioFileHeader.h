#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace fretlark::render
{
// What an audio file's header says, read directly before the framework's
// readers see the file: they trust every field, and a hostile one can make
// them loop, allocate gigabytes or read hours of silence.
struct AudioFileHeader
{
    enum class Kind
    {
        unknown,
        wav,
        aiff,
        midi // a Standard MIDI File, given where audio was expected
    };
    Kind kind = Kind::unknown;
    bool rf64 = false; // a WAV file whose sizes are in its ds64 chunk

    int wavFormat = -1; // the fmt chunk's format tag; an extensible file's sub-format
    int bitsPerSample = 0;
    juce::String aiffCompression; // an AIFF-C file's compression type

    int channels = -1; // -1 without a fmt or COMM chunk
    double sampleRate = 0.0; // an AIFF file's 80-bit float, decoded
    juce::int64 aiffFrames = -1; // the COMM chunk's frame count

    juce::int64 outerSize = -1; // the RIFF or FORM chunk's size (a ds64 chunk's), as written
    juce::int64 dataSizeAt = -1; // where a WAV file's data chunk size is written, or -1 without one
    juce::int64 dataSize = -1; // the bytes of samples, as written (an SSND chunk's less its offset)
    juce::int64 dataStart = -1; // the first byte of samples, or -1 without a data or SSND chunk

    // A chunk that cannot be as it is written, as a phrase that follows the
    // file's name and "'s": "LIST chunk gives a size of 4294967295 bytes,
    // past the file's end". Empty when every chunk read fits.
    juce::String badChunk;
};

AudioFileHeader readAudioFileHeader (const juce::File& file);

// "fmt" or "COMM": the chunk that gives the channels, rate and sample size.
juce::String formatChunkName (const AudioFileHeader& header);

// "64-bit float WAV is not supported", or empty for an encoding the
// framework reads (or one this cannot tell).
juce::String unsupportedEncoding (const AudioFileHeader& header);

// One 32-bit little-endian size in a file's header, read as another value.
struct HeaderPatch
{
    juce::int64 at;
    juce::uint32 value;
};

// A WAV header's sizes that a streaming writer left unset (0 or 0xFFFFFFFF,
// or a data size no RIFF file can hold), each with the size that the file's
// real end gives; none for a header whose sizes are real. A data size taken
// at its word past the file's end would read hours of silence, or nothing.
struct StreamingSizes
{
    std::vector<HeaderPatch> patches;
    juce::StringArray unset; // the sizes left unset: "RIFF", "data"
    bool riffSizeUnset = false; // the outer size tells nothing of the file's length
};
StreamingSizes streamingSizes (const AudioFileHeader& header, juce::int64 fileBytes);
} // namespace fretlark::render
