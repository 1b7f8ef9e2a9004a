#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fretlark::test
{
enum class Container
{
    wav,
    wavExtensible, // WAVE_FORMAT_EXTENSIBLE, the format tag as its sub-format
    rf64,
    aiff,
    aifc
};

// A small WAV or AIFF file as bytes: what its header says, and the samples
// of a sine that follow. Every field is written as given, sensible or not.
struct AudioFileLayout
{
    Container container = Container::wav;
    int formatTag = 1; // WAV: 1 PCM, 3 float
    std::string compression = "NONE"; // AIFF-C: NONE, twos, sowt, fl32
    int channels = 1;
    int bitsPerSample = 16;
    double sampleRate = 48000.0;
    std::uint32_t frames = 480; // written, and what an AIFF file's COMM chunk gives
    std::optional<std::uint32_t> sampleBytes; // the bytes of samples written, when not the frames' worth
    std::optional<std::uint32_t> dataSize; // the data or SSND chunk's size as written, when not the true one
    std::optional<std::uint32_t> listSize; // a LIST chunk of four bytes before the samples, its size as written
};

std::vector<unsigned char> audioFileBytes (const AudioFileLayout& layout);

// Writes the bytes to a file, replacing it; false when it cannot.
bool writeAudioFile (const std::string& path, const AudioFileLayout& layout);

struct NamedLayout
{
    const char* name; // a file name: "pcm16-stereo.wav"
    AudioFileLayout layout;
};

// A small file of every encoding and container the renderer reads, mono and
// stereo among them.
std::vector<NamedLayout> supportedEncodings();
} // namespace fretlark::test
