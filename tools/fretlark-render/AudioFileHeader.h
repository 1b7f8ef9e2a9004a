#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace fretlark::render
{
// What an audio file's header says, read directly where the framework's
// readers keep quiet: the encoding, so one they cannot read can be named,
// and a WAV file's sizes, which a writer streaming to a pipe never fills in.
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

    int wavFormat = -1; // the fmt chunk's format tag; an extensible file's sub-format
    int bitsPerSample = 0;
    juce::String aiffCompression; // an AIFF-C file's compression type

    juce::int64 riffSize = -1; // as written
    juce::int64 dataSizeAt = -1; // where the data chunk's size is written, or -1 without one
    juce::int64 dataSize = -1; // as written
};

AudioFileHeader readAudioFileHeader (const juce::File& file);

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
