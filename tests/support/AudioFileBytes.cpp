/*
 * Builds small WAV and AIFF files in memory, byte by byte, from a layout that can also make the
 * header disagree with the content. The samples are encoded first, in the byte order and number
 * format the layout implies, and are then wrapped by one of two builders. Each builder assembles
 * the chunks after the form type in a body of their own, because the outer size can be written
 * only once that body is complete. The size overrides change only the fields they name, while the
 * outer size follows the bytes really present.
 */
#include "AudioFileBytes.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace fretlark::test
{
namespace
{
// A growing byte buffer with one byte order for its numbers. Set bigEndian before the first number
// goes in, as bytes already appended are not reordered.
struct Bytes
{
    std::vector<unsigned char> data;
    bool bigEndian = false;

    // Copies exactly four characters whatever the string's length, so id must have at least four.
    // The byte order does not affect it.
    void tag (const char* id) { data.insert (data.end(), id, id + 4); }

    void number (std::uint64_t value, int bytes)
    {
        // Two bytes of 0x1234 come out as 34 12, or as 12 34 when big-endian. Higher bits are
        // dropped, so a negative sample cast to unsigned keeps its two's complement form.
        for (int i = 0; i < bytes; ++i)
            data.push_back ((unsigned char) (value >> (8 * (bigEndian ? bytes - 1 - i : i))));
    }

    // The 80-bit extended float of an AIFF file's sample rate.
    void extended (double value)
    {
        unsigned char bytes[10] = {};
        // Zero has no leading one bit to normalise, so it stays as ten zero bytes.
        if (std::fpclassify (value) != FP_ZERO)
        {
            int exponent = 0;
            const auto fraction = std::frexp (std::abs (value), &exponent);
            // frexp gives a fraction from 0.5 up to 1, while the format counts its mantissa from 1
            // up to 2, hence the one taken off. 48000 is 0.732421875 times 2 to the 16th, so the
            // biased exponent is 16398 (0x400e).
            const auto biased = exponent - 1 + 16383;
            // Scaling by 2 to the 64th puts the leading one in the top bit, which this format
            // stores explicitly. For 48000 the mantissa starts bb 80 and the rest is zero.
            const auto mantissa = (std::uint64_t) std::ldexp (fraction, 64);
            bytes[0] = (unsigned char) ((value < 0 ? 0x80 : 0) | ((biased >> 8) & 0x7f));
            bytes[1] = (unsigned char) (biased & 0xff);
            for (int i = 0; i < 8; ++i)
                bytes[2 + i] = (unsigned char) (mantissa >> (56 - 8 * i));
        }
        data.insert (data.end(), bytes, bytes + 10);
    }
};

bool isAiff (Container container) { return container == Container::aiff || container == Container::aifc; }

// Concerns the samples alone: a sowt file still has big-endian headers, so its samples need a
// buffer separate from the body's.
bool samplesBigEndian (const AudioFileLayout& layout)
{
    return isAiff (layout.container) && layout.compression != "sowt";
}

bool samplesFloat (const AudioFileLayout& layout)
{
    return isAiff (layout.container) ? layout.compression == "fl32" : layout.formatTag == 3;
}

// A quiet sine, a frame for each channel, in the layout's encoding.
std::vector<unsigned char> sineSamples (const AudioFileLayout& layout)
{
    Bytes samples;
    samples.bigEndian = samplesBigEndian (layout);
    const auto bytes = layout.bitsPerSample / 8;
    // The given byte count replaces the computed one without touching the header, which is how a
    // file comes to hold fewer or more samples than it declares.
    const auto wanted =
        layout.sampleBytes.value_or (layout.frames * (std::uint32_t) layout.channels * (std::uint32_t) bytes);
    for (std::uint32_t n = 0; samples.data.size() < wanted; ++n)
    {
        // Dividing by the channel count gives every channel of a frame the same value. The lower
        // bound of 1 keeps a layout with no channels from dividing by zero.
        const auto value = 0.25 * std::sin (0.05 * (double) (n / (std::uint32_t) std::max (1, layout.channels)));
        if (samplesFloat (layout) && bytes == 4)
        {
            const auto single = (float) value;
            std::uint32_t word = 0;
            // The float's bit pattern goes through number() as an integer, so it follows the
            // buffer's byte order as well.
            std::memcpy (&word, &single, 4);
            samples.number (word, 4);
        }
        else if (bytes >= 1 && bytes <= 4)
        {
            // Full scale is 2 to the power of bits minus one, so the sine peaks near 8192 in 16
            // bits. In 8 bits it peaks near 32, which the WAV offset turns into values from 96 to
            // 160.
            const auto scaled = (std::int64_t) std::llround (value * (double) ((std::int64_t) 1 << (8 * bytes - 1)));
            // 8-bit WAV samples are unsigned, AIFF's signed.
            const auto offset = bytes == 1 && ! isAiff (layout.container) ? 128 : 0;
            samples.number ((std::uint64_t) (scaled + offset), bytes);
        }
        else
            samples.data.push_back (0);
    }
    // The last sample may overshoot: 5 bytes wanted in 16 bits takes three samples, 6 bytes, and
    // the last byte is cut off here.
    samples.data.resize (wanted);
    return samples.data;
}

void listChunk (Bytes& file, const AudioFileLayout& layout)
{
    if (! layout.listSize.has_value())
        return;
    // Four bytes of content follow whatever size is declared, so only a listSize of 4 matches
    // them.
    file.tag ("LIST");
    file.number (*layout.listSize, 4);
    file.tag ("INFO");
}

std::vector<unsigned char> wavBytes (const AudioFileLayout& layout, const std::vector<unsigned char>& samples)
{
    const auto extensible = layout.container == Container::wavExtensible;
    const auto rf64 = layout.container == Container::rf64;
    const auto blockAlign = layout.channels * layout.bitsPerSample / 8;
    const auto dataSize = layout.dataSize.value_or ((std::uint32_t) samples.size());

    Bytes body;
    if (rf64)
    {
        body.tag ("ds64");
        // Three 8-byte sizes and the 4-byte table count make 28.
        body.number (28, 4);
        body.number (0, 8); // the RIFF size, filled in below
        body.number (dataSize, 8);
        body.number (layout.frames, 8);
        body.number (0, 4); // no table
    }
    body.tag ("fmt ");
    // The extensible form adds a 2-byte length and the 22 bytes it announces to the basic 16.
    // Those 22 are the valid bits (2), the channel mask (4) and the sub-format (16), which is the
    // tag and guidTail together.
    body.number (extensible ? 40 : 16, 4);
    body.number (extensible ? 0xfffe : (std::uint32_t) layout.formatTag, 2);
    body.number ((std::uint32_t) layout.channels, 2);
    body.number ((std::uint32_t) layout.sampleRate, 4);
    body.number ((std::uint32_t) (layout.sampleRate * blockAlign), 4);
    body.number ((std::uint32_t) blockAlign, 2);
    body.number ((std::uint32_t) layout.bitsPerSample, 2);
    if (extensible)
    {
        const unsigned char guidTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        body.number (22, 2);
        body.number ((std::uint32_t) layout.bitsPerSample, 2);
        body.number (layout.channels == 2 ? 3 : 4, 4); // front left and right, or centre
        body.number ((std::uint32_t) layout.formatTag, 4);
        body.data.insert (body.data.end(), guidTail, guidTail + 12);
    }
    listChunk (body, layout);
    body.tag ("data");
    // In RF64 the 32-bit sizes are all ones, which sends the reader to the ds64 chunk for the real
    // ones.
    body.number (rf64 ? 0xffffffffu : dataSize, 4);
    body.data.insert (body.data.end(), samples.begin(), samples.end());
    // Chunks start at even offsets, so an odd one gets a pad byte. The chunk's own size leaves it
    // out, but the outer size counts it.
    if (samples.size() % 2 != 0)
        body.data.push_back (0);

    Bytes file;
    file.tag (rf64 ? "RF64" : "RIFF");
    file.number (rf64 ? 0xffffffffu : (std::uint32_t) (4 + body.data.size()), 4);
    file.tag ("WAVE");
    // Offset 8 in the body is just past the ds64 tag and its size, where the placeholder was
    // written. This has to wait until the body is complete, and overwriting in place keeps its
    // length unchanged.
    if (rf64)
        for (int i = 0; i < 8; ++i)
            body.data[8 + (size_t) i] = (unsigned char) ((4 + body.data.size()) >> (8 * i));
    file.data.insert (file.data.end(), body.data.begin(), body.data.end());
    return file.data;
}

std::vector<unsigned char> aiffBytes (const AudioFileLayout& layout, const std::vector<unsigned char>& samples)
{
    const auto aifc = layout.container == Container::aifc;

    Bytes body;
    body.bigEndian = true;
    if (aifc)
    {
        body.tag ("FVER");
        body.number (4, 4);
        body.number (0xa2805140, 4);
    }
    body.tag ("COMM");
    // Channels (2), frames (4), bits (2) and the 10-byte rate make 18; AIFF-C adds a 4-byte
    // compression type and a 2-byte name.
    body.number (aifc ? 24 : 18, 4);
    body.number ((std::uint32_t) layout.channels, 2);
    body.number (layout.frames, 4);
    body.number ((std::uint32_t) layout.bitsPerSample, 2);
    body.extended (layout.sampleRate);
    if (aifc)
    {
        body.tag (layout.compression.c_str());
        body.number (0, 2); // an empty name, padded
    }
    listChunk (body, layout); // an unknown chunk to an AIFF reader, stepped over
    body.tag ("SSND");
    // The size takes in the offset and block size fields, hence the 8. A dataSize from the layout
    // is written as it stands, so it has to include them too.
    body.number (layout.dataSize.value_or ((std::uint32_t) (8 + samples.size())), 4);
    body.number (0, 4); // offset
    body.number (0, 4); // block size
    body.data.insert (body.data.end(), samples.begin(), samples.end());
    if (samples.size() % 2 != 0)
        body.data.push_back (0);

    Bytes file;
    file.bigEndian = true;
    file.tag ("FORM");
    file.number ((std::uint32_t) (4 + body.data.size()), 4);
    file.tag (aifc ? "AIFC" : "AIFF");
    file.data.insert (file.data.end(), body.data.begin(), body.data.end());
    return file.data;
}
} // namespace

// The plain, extensible and RF64 containers share the WAV builder, which tells them apart itself.
std::vector<unsigned char> audioFileBytes (const AudioFileLayout& layout)
{
    const auto samples = sineSamples (layout);
    return isAiff (layout.container) ? aiffBytes (layout, samples) : wavBytes (layout, samples);
}

bool writeAudioFile (const std::string& path, const AudioFileLayout& layout)
{
    const auto bytes = audioFileBytes (layout);
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    // A failed open leaves the stream in a failed state, in which write does nothing, so this one
    // test reports both failures.
    return file.good();
}

std::vector<NamedLayout> supportedEncodings()
{
    const auto wav = [] (Container container, int format, int bits, int channels)
    {
        AudioFileLayout layout;
        layout.container = container;
        layout.formatTag = format;
        layout.bitsPerSample = bits;
        layout.channels = channels;
        return layout;
    };
    const auto aiff = [] (Container container, const char* compression, int bits, int channels)
    {
        AudioFileLayout layout;
        layout.container = container;
        layout.compression = compression;
        layout.bitsPerSample = bits;
        layout.channels = channels;
        layout.sampleRate = 44100.0;
        return layout;
    };
    // Frames and size overrides keep their defaults, so each header agrees with its samples. In
    // the plain AIFF rows NONE is never written to the file; it only selects big-endian integer
    // samples.
    return {
        { "pcm8.wav", wav (Container::wav, 1, 8, 1) },
        { "pcm16-stereo.wav", wav (Container::wav, 1, 16, 2) },
        { "pcm24.wav", wav (Container::wav, 1, 24, 1) },
        { "pcm32.wav", wav (Container::wav, 1, 32, 1) },
        { "float32-stereo.wav", wav (Container::wav, 3, 32, 2) },
        { "extensible-pcm24-stereo.wav", wav (Container::wavExtensible, 1, 24, 2) },
        { "extensible-float32.wav", wav (Container::wavExtensible, 3, 32, 1) },
        { "rf64-pcm16.wav", wav (Container::rf64, 1, 16, 1) },
        { "pcm8.aiff", aiff (Container::aiff, "NONE", 8, 1) },
        { "pcm16-stereo.aiff", aiff (Container::aiff, "NONE", 16, 2) },
        { "pcm24.aiff", aiff (Container::aiff, "NONE", 24, 1) },
        { "pcm32.aiff", aiff (Container::aiff, "NONE", 32, 1) },
        { "none16.aifc", aiff (Container::aifc, "NONE", 16, 1) },
        { "twos24-stereo.aifc", aiff (Container::aifc, "twos", 24, 2) },
        { "sowt16.aifc", aiff (Container::aifc, "sowt", 16, 1) },
        { "float32-stereo.aifc", aiff (Container::aifc, "fl32", 32, 2) },
    };
}
} // namespace fretlark::test
