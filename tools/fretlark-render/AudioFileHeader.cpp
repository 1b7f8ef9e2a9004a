/*
 * Reads just enough of an audio file's chunks to tell its encoding and the sizes it claims.
 * readAudioFileHeader picks a parser by the first four bytes and fills an AudioFileHeader, where
 * whatever was not found keeps its default. unsupportedEncoding and streamingSizes then work from
 * that record alone: one words a message, the other compares the claimed sizes with the real file
 * length and gives patches by byte offset.
 */
#include "AudioFileHeader.h"

namespace fretlark::render
{
namespace
{
// Held in 64 bits so that sums such as 8 + largestRiffSize do not wrap.
constexpr juce::int64 largestRiffSize = 0xffffffff;

juce::String tag (juce::InputStream& stream)
{
    char id[4] = {};
    // A short read gives an empty string, which matches none of the tags compared below.
    return stream.read (id, 4) == 4 ? juce::String (id, 4) : juce::String();
}

void readWavChunks (juce::InputStream& stream, AudioFileHeader& header)
{
    // readInt is signed: without the cast, 0xFFFFFFFF would become -1, the value that stands for a
    // missing size.
    header.riffSize = (juce::uint32) stream.readInt();
    if (tag (stream) != "WAVE")
        return;
    header.kind = AudioFileHeader::Kind::wav;

    const auto fileBytes = stream.getTotalLength();
    // The first chunk follows the 12 bytes of "RIFF", size and "WAVE". Each pass moves on by at
    // least 8 bytes, as size cannot be negative, so even a chunk of size 0 does not stall the
    // loop.
    for (juce::int64 at = 12; at + 8 <= fileBytes && stream.setPosition (at);)
    {
        const auto id = tag (stream);
        const auto size = (juce::int64) (juce::uint32) stream.readInt();

        if (id == "fmt " && size >= 16)
        {
            header.wavFormat = (juce::uint16) stream.readShort();
            stream.skipNextBytes (12); // channels, sample rate, byte rate, block align
            header.bitsPerSample = (juce::uint16) stream.readShort();
            // An extensible header keeps its real format 24 bytes into the chunk: 16 basic bytes,
            // then the 8 skipped here. A chunk under 40 bytes keeps 0xFFFE as its format.
            if (header.wavFormat == 0xfffe && size >= 40)
            {
                stream.skipNextBytes (8); // extension size, valid bits, channel mask
                header.wavFormat = (juce::uint16) stream.readShort(); // the sub-format GUID's first field
            }
        }
        else if (id == "data")
        {
            // An unset size cannot be stepped over: the samples run to the end.
            header.dataSizeAt = at + 4;
            header.dataSize = size;
            return;
        }
        // Chunks start at even offsets, so an odd size has a pad byte after it: a 5-byte chunk at
        // 12 puts the next at 12 + 8 + 5 + 1 = 26.
        at += 8 + size + (size & 1);
    }
}

void readAiffChunks (juce::InputStream& stream, AudioFileHeader& header)
{
    // Steps over the FORM size, which is not kept.
    stream.skipNextBytes (4);
    const auto form = tag (stream);
    if (form != "AIFF" && form != "AIFC")
        return;
    header.kind = AudioFileHeader::Kind::aiff;

    const auto fileBytes = stream.getTotalLength();
    for (juce::int64 at = 12; at + 8 <= fileBytes && stream.setPosition (at);)
    {
        const auto id = tag (stream);
        const auto size = (juce::int64) (juce::uint32) stream.readIntBigEndian();
        if (id == "COMM")
        {
            stream.skipNextBytes (6); // channels, frames
            header.bitsPerSample = stream.readShortBigEndian();
            stream.skipNextBytes (10); // the sample rate
            // The fields up to the sample rate fill 18 bytes; only an AIFC chunk longer than that
            // has a compression type after them.
            if (form == "AIFC" && size > 18)
                header.aiffCompression = tag (stream);
            return;
        }
        at += 8 + size + (size & 1);
    }
}

// An empty name means the encoding is one that is read, so unsupportedEncoding stays silent; 12
// bits in format 1 gives "12-bit PCM".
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
} // namespace

AudioFileHeader readAudioFileHeader (const juce::File& file)
{
    AudioFileHeader header;
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return header;

    // Other tags, such as RF64, leave the kind unknown, the same result as a file that does not
    // open.
    const auto first = tag (stream);
    if (first == "RIFF")
        readWavChunks (stream, header);
    else if (first == "FORM")
        readAiffChunks (stream, header);
    else if (first == "MThd")
        header.kind = AudioFileHeader::Kind::midi;
    return header;
}

juce::String unsupportedEncoding (const AudioFileHeader& header)
{
    // The format is still -1 when no usable fmt chunk came before the data, and then there is
    // nothing to name.
    if (header.kind == AudioFileHeader::Kind::wav && header.wavFormat >= 0)
    {
        const auto name = wavEncodingName (header.wavFormat, header.bitsPerSample);
        if (name.isNotEmpty())
            return name + " WAV is not supported";
    }

    const auto compression = header.aiffCompression;
    if (header.kind == AudioFileHeader::Kind::aiff && compression.isNotEmpty()
        && ! juce::StringArray ({ "NONE", "twos", "sowt", "fl32", "FL32" }).contains (compression))
    {
        const auto name = compression == "ulaw"   ? juce::String (juce::CharPointer_UTF8 ("\xc2\xb5-law"))
                          : compression == "alaw" ? juce::String ("A-law")
                          : compression == "fl64" ? juce::String ("64-bit float")
                          : compression == "ima4" ? juce::String ("ADPCM (IMA)")
                                                  : "'" + compression.trimEnd() + "' compressed";
        return name + " AIFF-C is not supported";
    }
    return {};
}

StreamingSizes streamingSizes (const AudioFileHeader& header, juce::int64 fileBytes)
{
    StreamingSizes sizes;
    if (header.kind != AudioFileHeader::Kind::wav || header.dataSizeAt < 0)
        return sizes;

    // The samples begin right after the 4-byte size field.
    const auto dataStart = header.dataSizeAt + 4;
    const auto riffUnset = header.riffSize == 0 || header.riffSize == largestRiffSize;
    // A data size of 0 is unset when samples follow that no outer size covers.
    const auto emptyUnset =
        header.dataSize == 0 && fileBytes > dataStart && (riffUnset || 8 + header.riffSize <= dataStart);
    // With samples at 44, a data size above 4294967259 passes the furthest end a RIFF size can
    // state. A RIFF size of 36 with a data size of 0 also counts as unset once bytes follow, since
    // 8 + 36 covers none of them.
    const auto dataUnset =
        header.dataSize == largestRiffSize || dataStart + header.dataSize > 8 + largestRiffSize || emptyUnset;

    if (riffUnset)
    {
        // The RIFF size leaves out its own tag and size field: a 1044-byte file with samples at 44
        // gets 1036 here and 1000 for its data. Longer files are capped at the 32-bit limit.
        sizes.patches.push_back ({ 4, (juce::uint32) juce::jmin (largestRiffSize, fileBytes - 8) });
        sizes.unset.add ("RIFF");
        sizes.riffSizeUnset = true;
    }
    if (dataUnset)
    {
        sizes.patches.push_back (
            { header.dataSizeAt, (juce::uint32) juce::jmin (largestRiffSize, fileBytes - dataStart) });
        sizes.unset.add ("data");
    }
    return sizes;
}
} // namespace fretlark::render
