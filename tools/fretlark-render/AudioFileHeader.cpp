#include "AudioFileHeader.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace fretlark::render
{
namespace
{
constexpr juce::int64 largestRiffSize = 0xffffffff;
// Far beyond any file, yet small enough that sums of sizes cannot overflow.
constexpr juce::int64 largestSize = (juce::int64) 1 << 56;

// A chunk's four-letter identifier, with any byte that no terminal prints as
// '?': a hostile one may hold line breaks, and messages name it.
juce::String tag (juce::InputStream& stream)
{
    char id[4] = {};
    if (stream.read (id, 4) != 4)
        return {};
    for (auto& c : id)
        if (c < 0x20 || c > 0x7e)
            c = '?';
    return juce::String (id, 4);
}

juce::String chunkName (const juce::String& id) { return id.trimEnd() + " chunk"; }

bool riffSizeUnset (juce::int64 size) { return size == 0 || size == largestRiffSize; }

// A data size that a streaming writer left unset: 0xFFFFFFFF, one no RIFF
// file can hold, or 0 when samples follow that no outer size covers.
bool dataSizeUnset (juce::int64 outerSize, juce::int64 dataStart, juce::int64 dataSize, juce::int64 fileBytes)
{
    const auto emptyUnset =
        dataSize == 0 && fileBytes > dataStart && (riffSizeUnset (outerSize) || 8 + outerSize <= dataStart);
    return dataSize == largestRiffSize || dataStart + dataSize > 8 + largestRiffSize || emptyUnset;
}

juce::String pastTheEnd (const juce::String& id, juce::int64 size)
{
    return chunkName (id) + " gives a size of " + juce::String (size) + " bytes, past the file's end";
}

// The 80-bit extended float in which an AIFF file gives its sample rate.
double extendedFloat (const juce::uint8 (&bytes)[10])
{
    const auto exponent = ((bytes[0] & 0x7f) << 8) | bytes[1];
    juce::uint64 mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = (mantissa << 8) | bytes[i];

    auto value = exponent == 0x7fff ? (mantissa << 1 == 0 ? std::numeric_limits<double>::infinity()
                                                          : std::numeric_limits<double>::quiet_NaN())
                                    : std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (bytes[0] & 0x80) != 0 ? -value : value;
}

void readFmtChunk (juce::InputStream& stream, juce::int64 size, AudioFileHeader& header)
{
    header.wavFormat = (juce::uint16) stream.readShort();
    header.channels = (juce::uint16) stream.readShort();
    header.sampleRate = (double) (juce::uint32) stream.readInt();
    stream.skipNextBytes (6); // byte rate, block align
    header.bitsPerSample = (juce::uint16) stream.readShort();
    if (header.wavFormat != 0xfffe || size < 40)
        return;

    // The sub-format GUID: PCM or float when it ends as the standard ones do,
    // PCM for the framework's ambisonic one, else left unknown.
    stream.skipNextBytes (8); // extension size, valid bits, channel mask
    const auto first = (juce::uint32) stream.readInt();
    juce::uint8 rest[12] = {};
    stream.read (rest, 12);
    const juce::uint8 standard[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    const juce::uint8 ambisonic[12] = { 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
    if (std::memcmp (rest, standard, 12) == 0 && first < 0xffff)
        header.wavFormat = (int) first;
    else if (std::memcmp (rest, ambisonic, 12) == 0 && first == 1)
        header.wavFormat = 1;
}

// Every chunk that starts within the RIFF chunk, as the framework's reader
// walks them: a second fmt or data chunk would override the first there, and
// a chunk it reads whole must lie within the file.
void readWavChunks (juce::InputStream& stream, AudioFileHeader& header, bool rf64)
{
    header.outerSize = (juce::uint32) stream.readInt();
    if (tag (stream) != "WAVE")
        return;
    header.kind = AudioFileHeader::Kind::wav;
    header.rf64 = rf64;

    const auto fileBytes = stream.getTotalLength();
    auto end = riffSizeUnset (header.outerSize) ? fileBytes : juce::jmin (fileBytes, 8 + header.outerSize);
    juce::int64 rf64DataSize = 0;

    // The framework's reader takes each chunk that starts before the end; one
    // without room for its header there reads as zeros and stops its walk.
    for (juce::int64 at = 12; at < end && at + 8 <= fileBytes && stream.setPosition (at);)
    {
        const auto id = tag (stream);
        const auto size = (juce::int64) (juce::uint32) stream.readInt();
        const auto body = at + 8;

        if (rf64 && at == 12)
        {
            if (id != "ds64" || size < 28 || body + size > fileBytes)
            {
                header.badChunk = "RF64 header has no ds64 chunk to give its sizes";
                return;
            }
            header.outerSize = (juce::int64) juce::jmin ((juce::uint64) largestSize, (juce::uint64) stream.readInt64());
            rf64DataSize = (juce::int64) juce::jmin ((juce::uint64) largestSize, (juce::uint64) stream.readInt64());
            end = juce::jmin (fileBytes, 8 + header.outerSize);
        }
        else if (id == "data")
        {
            if (header.dataStart >= 0)
                header.badChunk = "data chunk comes twice";
            else if (header.channels < 0)
                header.badChunk = "data chunk comes before its fmt chunk";
            if (header.badChunk.isNotEmpty())
                return;

            header.dataSizeAt = at + 4;
            header.dataStart = body;
            header.dataSize = rf64 ? rf64DataSize : size;
            // Samples that run to the file's end leave nothing after them to read.
            if (body + header.dataSize > fileBytes
                || (! rf64 && dataSizeUnset (header.outerSize, body, size, fileBytes)))
                return;
            at = body + header.dataSize + (header.dataSize & 1);
            continue;
        }
        else if (body + size > fileBytes)
        {
            header.badChunk = pastTheEnd (id, size);
            return;
        }
        else if (id == "fmt ")
        {
            if (header.channels >= 0)
                header.badChunk = "fmt chunk comes twice";
            else if (size < 16)
                header.badChunk = "fmt chunk is " + juce::String (size) + " bytes, too short for its fields";
            if (header.badChunk.isNotEmpty())
                return;
            readFmtChunk (stream, size, header);
        }
        at = body + size + (size & 1);
    }
}

void readCommChunk (juce::InputStream& stream, juce::int64 size, AudioFileHeader& header)
{
    header.channels = (juce::uint16) stream.readShortBigEndian();
    header.aiffFrames = (juce::uint32) stream.readIntBigEndian();
    header.bitsPerSample = (juce::uint16) stream.readShortBigEndian();
    juce::uint8 rate[10] = {};
    stream.read (rate, 10);
    header.sampleRate = extendedFloat (rate);
    // The framework reads a compression type wherever the chunk has room for one.
    if (size > 18)
        header.aiffCompression = tag (stream);
}

void readAiffChunks (juce::InputStream& stream, AudioFileHeader& header)
{
    header.outerSize = (juce::uint32) stream.readIntBigEndian();
    const auto form = tag (stream);
    if (form != "AIFF" && form != "AIFC")
        return;
    header.kind = AudioFileHeader::Kind::aiff;

    const auto fileBytes = stream.getTotalLength();
    if (header.outerSize > std::numeric_limits<juce::int32>::max() && 8 + header.outerSize > fileBytes)
    {
        // The framework takes this size as signed and would find no chunks at all.
        header.badChunk = pastTheEnd ("FORM", header.outerSize);
        return;
    }

    const auto end = juce::jmin (fileBytes, 8 + header.outerSize);
    // The framework's reader takes each chunk that starts before the end; one
    // without room for its header there reads as zeros and stops its walk.
    for (juce::int64 at = 12; at < end && at + 8 <= fileBytes && stream.setPosition (at);)
    {
        const auto id = tag (stream);
        const auto size = (juce::int64) (juce::uint32) stream.readIntBigEndian();
        const auto body = at + 8;

        if (id == "SSND")
        {
            const auto offset = (juce::int64) (juce::uint32) stream.readIntBigEndian();
            if (header.dataStart >= 0)
                header.badChunk = "SSND chunk comes twice";
            else if (size < 8 || offset > size - 8)
                header.badChunk = "SSND chunk of " + juce::String (size) + " bytes gives its samples an offset of "
                                  + juce::String (offset) + " bytes, past its end";
            if (header.badChunk.isNotEmpty())
                return;

            header.dataStart = body + 8 + offset;
            header.dataSize = size - 8 - offset;
            // A file cut short ends in its samples.
            if (body + size > fileBytes)
                return;
        }
        else if (body + size > fileBytes)
        {
            header.badChunk = pastTheEnd (id, size);
            return;
        }
        else if (id == "COMM")
        {
            if (header.channels >= 0)
                header.badChunk = "COMM chunk comes twice";
            else if (size < 18)
                header.badChunk = "COMM chunk is " + juce::String (size) + " bytes, too short for its fields";
            if (header.badChunk.isNotEmpty())
                return;
            readCommChunk (stream, size, header);
        }
        at = body + size + (size & 1);
    }
}

juce::String wavEncodingName (int format, int bits)
{
    switch (format)
    {
        case 0x0001:
            return bits == 8 || bits == 16 || bits == 24 || bits == 32 ? juce::String()
                                                                       : juce::String (bits) + "-bit PCM";
        case 0x0003: return bits == 32 ? juce::String() : juce::String (bits) + "-bit float";
        case 0x0002: return "ADPCM (Microsoft)";
        case 0x0011: return "ADPCM (IMA)";
        case 0x0006: return "A-law";
        case 0x0007: return juce::String (juce::CharPointer_UTF8 ("\xc2\xb5-law"));
        case 0x0031: return "GSM 6.10";
        case 0x0050: return "MPEG";
        case 0x0055: return "MP3";
        default: return "format " + juce::String::toHexString (format).paddedLeft ('0', 4).toUpperCase();
    }
}

juce::String aiffEncodingName (const juce::String& compression, int bits)
{
    const auto pcm = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (compression.isEmpty() || compression == "NONE" || compression == "twos" || compression == "sowt")
        return pcm ? juce::String() : juce::String (bits) + "-bit PCM AIFF";
    if (compression == "fl32" || compression == "FL32")
        return bits == 32 ? juce::String() : juce::String (bits) + "-bit float AIFF-C";

    const auto name = compression == "ulaw"   ? juce::String (juce::CharPointer_UTF8 ("\xc2\xb5-law"))
                      : compression == "alaw" ? juce::String ("A-law")
                      : compression == "fl64" ? juce::String ("64-bit float")
                      : compression == "ima4" ? juce::String ("ADPCM (IMA)")
                                              : "'" + compression.trimEnd() + "' compressed";
    return name + " AIFF-C";
}
} // namespace

AudioFileHeader readAudioFileHeader (const juce::File& file)
{
    AudioFileHeader header;
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return header;

    const auto first = tag (stream);
    if (first == "RIFF" || first == "RF64")
        readWavChunks (stream, header, first == "RF64");
    else if (first == "FORM")
        readAiffChunks (stream, header);
    else if (first == "MThd")
        header.kind = AudioFileHeader::Kind::midi;
    return header;
}

juce::String formatChunkName (const AudioFileHeader& header)
{
    return header.kind == AudioFileHeader::Kind::aiff ? "COMM" : "fmt";
}

juce::String unsupportedEncoding (const AudioFileHeader& header)
{
    if (header.kind == AudioFileHeader::Kind::wav && header.wavFormat >= 0)
    {
        const auto name = wavEncodingName (header.wavFormat, header.bitsPerSample);
        if (name.isNotEmpty())
            return name + " WAV is not supported";
    }

    if (header.kind == AudioFileHeader::Kind::aiff && header.channels >= 0)
    {
        const auto name = aiffEncodingName (header.aiffCompression, header.bitsPerSample);
        if (name.isNotEmpty())
            return name + " is not supported";
    }
    return {};
}

StreamingSizes streamingSizes (const AudioFileHeader& header, juce::int64 fileBytes)
{
    StreamingSizes sizes;
    if (header.kind != AudioFileHeader::Kind::wav || header.rf64 || header.dataSizeAt < 0)
        return sizes;

    const auto dataStart = header.dataSizeAt + 4;
    if (riffSizeUnset (header.outerSize))
    {
        sizes.patches.push_back ({ 4, (juce::uint32) juce::jmin (largestRiffSize, fileBytes - 8) });
        sizes.unset.add ("RIFF");
        sizes.riffSizeUnset = true;
    }
    if (dataSizeUnset (header.outerSize, dataStart, header.dataSize, fileBytes))
    {
        sizes.patches.push_back (
            { header.dataSizeAt, (juce::uint32) juce::jmin (largestRiffSize, fileBytes - dataStart) });
        sizes.unset.add ("data");
    }
    return sizes;
}
} // namespace fretlark::render
