/*
 * Judges a header that has already been parsed and fills a CheckedHeader from it. checkHeader runs
 * four checks in order and stops at the first that fails, leaving its reason in error. The order
 * matters: checkFrames and checkDataFits divide by bytesPerFrame, which is set only after kind and
 * format have passed, and checkDataFits compares the frames that checkFrames worked out with the
 * file's real size.
 */
#include "HeaderChecks.h"

#include "SampleRates.h"

#include <cstdio>
#include <limits>

namespace fretlark::render
{
namespace
{
// A rate as written, whole or not, finite or not, never rounded into range.
juce::String rateText (double rate)
{
    // Ten significant digits keep 44100.5 apart from 44100, and even the longest exponent form
    // fits in 32 characters.
    char text[32];
    std::snprintf (text, sizeof (text), "%.10g", rate);
    return text;
}

juce::String framesText (juce::int64 frames) { return juce::String (frames) + (frames == 1 ? " frame" : " frames"); }

bool checkKind (const juce::File& file, const AudioFileHeader& header, juce::String& error)
{
    const auto path = file.getFullPathName();
    // The first match wins, so the more telling reasons come first. The file extension counts only
    // when the contents were not recognised, so a WAV named .mid is still read as audio.
    if (header.kind == AudioFileHeader::Kind::midi
        || (header.kind == AudioFileHeader::Kind::unknown && file.hasFileExtension ("mid;midi")))
        error = path + " is a MIDI file, not audio; to play its notes on the synth, give it after --midi-in";
    else if (header.kind == AudioFileHeader::Kind::unknown)
        error = path + " is not a WAV or AIFF audio file";
    else if (header.badChunk.isNotEmpty())
        error = path + "'s " + header.badChunk;
    else if (const auto encoding = unsupportedEncoding (header); encoding.isNotEmpty())
        error = path + ": " + encoding + "; Fretlark reads 8- to 32-bit PCM and 32-bit float WAV or AIFF";
    else if (header.channels < 0)
        error = path + " has no " + formatChunkName (header) + " chunk to say how its samples are stored";
    // error doubles as the result, here and in checkFormat, so it must be empty on entry or a good
    // header would be refused.
    return error.isEmpty();
}

bool checkFormat (const juce::File& file, const AudioFileHeader& header, juce::String& error)
{
    const auto where = file.getFullPathName() + "'s " + formatChunkName (header) + " chunk gives ";
    // The rate test is a negated range on purpose: a NaN fails both comparisons and is refused,
    // where asking for "below or above" would let it pass.
    if (header.channels < 1 || header.channels > 2)
        error = where + juce::String (header.channels) + " channels; Fretlark takes mono or stereo";
    else if (! (header.sampleRate >= lowestSampleRate && header.sampleRate <= highestSampleRate))
        error = where + "a sample rate of " + rateText (header.sampleRate) + " Hz; Fretlark takes "
                + juce::String (lowestSampleRate) + " to " + juce::String (highestSampleRate) + " Hz";
    return error.isEmpty();
}

// The frames the header gives, from the COMM chunk's count or the data size.
bool checkFrames (const juce::File& file,
                  const AudioFileHeader& header,
                  const StreamingSizes& sizes,
                  CheckedHeader& checked,
                  juce::String& error)
{
    const auto path = file.getFullPathName();
    const auto bytesPerFrame = checked.bytesPerFrame();
    const auto aiff = header.kind == AudioFileHeader::Kind::aiff;
    const auto dataChunk = juce::String (aiff ? "SSND" : "data");

    if (header.dataStart < 0)
    {
        error = path + " holds no audio (it has no " + dataChunk + " chunk)";
        return false;
    }

    // An unset data size is replaced by the patch made for that very field; a patch at another
    // position, such as the outer size's, is passed over.
    auto dataSize = header.dataSize;
    for (const auto& patch : sizes.patches)
        if (patch.at == header.dataSizeAt)
            dataSize = patch.value;

    checked.dataBytes = dataSize;
    // A WAV's count comes from its whole frames: 1003 bytes at 4 a frame give 250. An AIFF states
    // its count itself, which may be lower than its SSND chunk has room for but not higher.
    if (! aiff)
        checked.frames = dataSize / bytesPerFrame;
    else if (header.aiffFrames > std::numeric_limits<juce::int32>::max())
    {
        // The framework reads this count as signed.
        error = path + "'s COMM chunk gives " + framesText (header.aiffFrames) + "; Fretlark reads at most "
                + framesText (std::numeric_limits<juce::int32>::max());
        return false;
    }
    else if (header.aiffFrames * bytesPerFrame > dataSize)
    {
        error = path + "'s COMM chunk gives " + framesText (header.aiffFrames) + " and its SSND chunk holds "
                + framesText (dataSize / bytesPerFrame) + " (" + juce::String (dataSize) + " bytes)";
        return false;
    }
    else
        checked.frames = header.aiffFrames;

    // Also catches a data chunk smaller than one frame, such as 3 bytes at 4 a frame, which the
    // division above turns into 0.
    if (checked.frames <= 0)
    {
        error = path + " holds no audio (0 samples)";
        return false;
    }
    return true;
}

// A header whose samples run past the file's end: a file cut short, whose
// outer chunk runs past it as well, is read to its end; a data size beyond
// both the file and its own outer chunk is no length at all, and rendering
// it would make hours of silence. An outer size left unset tells neither.
bool checkDataFits (const juce::File& file,
                    const AudioFileHeader& header,
                    const StreamingSizes& sizes,
                    CheckedHeader& checked,
                    juce::String& error)
{
    const auto path = file.getFullPathName();
    const auto fileBytes = file.getSize();
    const auto bytesPerFrame = checked.bytesPerFrame();
    checked.framesHeld = juce::jmax ((juce::int64) 0, (fileBytes - header.dataStart) / bytesPerFrame);
    if (checked.frames <= checked.framesHeld)
    {
        // Chunks that follow the samples were counted in as well, so the figure is cut back to
        // frames; framesHeld below frames then means a file cut short and nothing else.
        checked.framesHeld = checked.frames;
        return true;
    }

    const auto wanted = checked.frames * bytesPerFrame;
    // The outer size leaves out its own 8-byte chunk header, hence the 8. With samples from 44 and
    // 4000 bytes wanted, an outer size of 4036 just reaches their end, so the file counts as cut
    // short and is read; one of 2000 does not, and the header is refused.
    if (! sizes.riffSizeUnset && 8 + header.outerSize < header.dataStart + wanted)
    {
        const auto aiff = header.kind == AudioFileHeader::Kind::aiff;
        error = path + "'s header gives a data size beyond the file's end: its "
                + (aiff ? "COMM chunk gives " + framesText (checked.frames) + " (" + juce::String (wanted) + " bytes)"
                        : "data chunk gives " + juce::String (checked.dataBytes) + " bytes ("
                              + framesText (checked.frames) + ")")
                + " and the file holds " + framesText (checked.framesHeld);
        return false;
    }
    if (checked.framesHeld <= 0)
    {
        error = path + " holds no audio (it ends before its first sample)";
        return false;
    }
    return true;
}
} // namespace

bool checkHeader (const juce::File& file,
                  const AudioFileHeader& header,
                  const StreamingSizes& sizes,
                  CheckedHeader& checked,
                  juce::String& error)
{
    if (! checkKind (file, header, error) || ! checkFormat (file, header, error))
        return false;

    // These fields must be filled before the last two checks, because bytesPerFrame is worked out
    // from channels and bitsPerSample.
    checked.channels = header.channels;
    checked.bitsPerSample = header.bitsPerSample;
    // A WAV marks float samples with format tag 3, an AIFF with the compression type fl32 in
    // either letter case.
    checked.floatingPoint = header.kind == AudioFileHeader::Kind::wav
                                ? header.wavFormat == 3
                                : header.aiffCompression.startsWithIgnoreCase ("fl32");
    checked.sampleRate = header.sampleRate;
    checked.dataStart = header.dataStart;
    return checkFrames (file, header, sizes, checked, error) && checkDataFits (file, header, sizes, checked, error);
}
} // namespace fretlark::render
