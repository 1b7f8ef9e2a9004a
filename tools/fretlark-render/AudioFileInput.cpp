#include "AudioFileInput.h"

#include "AudioFileHeader.h"
#include "InputFiles.h"

#include <limits>

namespace fretlark::render
{
// The file's stream as the framework's reader sees it, noting where the
// reader last moved to and where a read first came back short: the readers
// pad a short read with silence and say nothing.
// It also shows the header's unset sizes as the sizes the file's end gives.
class AudioFileInput::WatchedStream : public juce::InputStream
{
public:
    WatchedStream (const juce::File& file, std::vector<HeaderPatch> headerPatches)
        : source (file), patches (std::move (headerPatches))
    {
    }

    bool openedOk() const { return source.openedOk(); }

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }

    bool setPosition (juce::int64 newPosition) override
    {
        lastMove = newPosition;
        return source.setPosition (newPosition);
    }

    int read (void* destination, int bytes) override
    {
        const auto start = source.getPosition();
        const auto got = source.read (destination, bytes);
        if (got < bytes && shortAt < 0)
            shortAt = start + juce::jmax (0, got);
        for (const auto& patch : patches)
            overlay (patch, start, static_cast<char*> (destination), got);
        return got;
    }

    juce::int64 lastMove = -1;
    juce::int64 shortAt = -1; // the first byte that a read wanted and did not get

private:
    static void overlay (const HeaderPatch& patch, juce::int64 start, char* bytes, int count)
    {
        for (int i = 0; i < 4; ++i)
            if (const auto at = patch.at + i - start; at >= 0 && at < count)
                bytes[at] = (char) ((patch.value >> (8 * i)) & 0xff);
    }

    juce::FileInputStream source;
    std::vector<HeaderPatch> patches;
};

namespace
{
juce::String secondsText (juce::int64 samples, double sampleRate)
{
    return juce::String ((double) samples / sampleRate, 1) + " s";
}

// The size that the file's outer RIFF or FORM chunk gives for the whole file,
// or -1 when it gives none that can be checked (RF64 keeps it elsewhere).
juce::int64 declaredFileSize (const juce::File& file)
{
    juce::FileInputStream header (file);
    char id[4] = {};
    if (header.read (id, 4) != 4)
        return -1;

    const auto tag = juce::String (id, 4);
    if (tag == "RIFF")
        return 8 + (juce::int64) (juce::uint32) header.readInt();
    if (tag == "FORM")
        return 8 + (juce::int64) (juce::uint32) header.readIntBigEndian();
    return -1;
}
} // namespace

AudioFileInput::AudioFileInput() = default;
AudioFileInput::~AudioFileInput() = default;

bool AudioFileInput::open (const juce::File& file, juce::String& error)
{
    if (! isReadableFile (file, error))
        return false;

    path = file.getFullPathName();
    const auto header = readAudioFileHeader (file);
    const auto sizes = streamingSizes (header, file.getSize());

    auto watched = std::make_unique<WatchedStream> (file, sizes.patches);
    if (! watched->openedOk())
    {
        error = "cannot read " + path;
        return false;
    }
    stream = watched.get();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    reader.reset (formats.createReaderFor (std::move (watched)));

    if (reader == nullptr)
    {
        const auto encoding = unsupportedEncoding (header);
        if (header.kind == AudioFileHeader::Kind::midi || file.hasFileExtension ("mid;midi"))
            error = path + " is a MIDI file, not audio; to play its notes on the synth, give it after --midi-in";
        else if (encoding.isNotEmpty())
            error = path + ": " + encoding + "; Fretlark reads 8- to 32-bit PCM and 32-bit float WAV or AIFF";
        else
            error = path + " is not a WAV or AIFF audio file";
        return false;
    }
    if (reader->lengthInSamples <= 0)
    {
        error = path + " holds no audio (0 samples)";
        return false;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = path + " has " + juce::String (reader->numChannels) + " channels; Fretlark takes mono or stereo";
        return false;
    }
    if (! (reader->sampleRate > 0.0) || reader->bitsPerSample < 8)
    {
        error = path + " has no usable sample rate or sample size";
        return false;
    }

    length = reader->lengthInSamples;
    bytesPerFrame = (int) (reader->numChannels * reader->bitsPerSample / 8);
    outerSizeKnown = ! sizes.riffSizeUnset;
    if (! checkDataFits (file, error))
        return false;

    if (! sizes.unset.isEmpty())
        notices.insert (0,
                        path + " has a streaming header (its " + sizes.unset.joinIntoString (" and ")
                            + (sizes.unset.size() > 1 ? " sizes are" : " size is") + " left unset); rendering the "
                            + secondsText (length, reader->sampleRate) + " of audio it holds");
    return true;
}

juce::int64 AudioFileInput::dataStart()
{
    juce::AudioBuffer<float> frame ((int) reader->numChannels, 1);
    stream->lastMove = -1;
    reader->read (&frame, 0, 1, 0, true, true);
    // Only the samples' own reads count from here on.
    stream->shortAt = -1;
    return stream->lastMove;
}

bool AudioFileInput::checkDataFits (const juce::File& file, juce::String& error)
{
    firstByte = dataStart();
    const auto fileBytes = file.getSize();
    if (firstByte < 0 || firstByte > fileBytes)
    {
        error = "cannot find the audio in " + path;
        return false;
    }

    const auto held = (fileBytes - firstByte) / bytesPerFrame;
    if (length <= held)
        return true;

    // A file cut short has an outer chunk that runs past its end as well; a
    // data size beyond both the file and its own outer chunk is no length at
    // all, and rendering it would make hours of silence. An outer size left
    // unset by a streaming writer tells neither.
    if (outerSizeKnown && declaredFileSize (file) < firstByte + length * bytesPerFrame)
    {
        error = path + "'s header gives a data size beyond the file's end: it promises "
                + secondsText (length, reader->sampleRate) + " of audio and the file holds "
                + secondsText (held, reader->sampleRate);
        return false;
    }

    if (held <= 0)
    {
        error = path + " holds no audio (it ends before its first sample)";
        return false;
    }

    endAt (fileBytes, "its header promises " + secondsText (length, reader->sampleRate));
    return true;
}

void AudioFileInput::endAt (juce::int64 fileBytes, const juce::String& why)
{
    const auto held = juce::jmax ((juce::int64) 0, (fileBytes - firstByte) / bytesPerFrame);
    notices.add (path + " ends early (" + why + "); rendering the " + secondsText (held, reader->sampleRate)
                 + " it holds");
    length = juce::jmin (length, held);
}

double AudioFileInput::sampleRate() const { return reader->sampleRate; }

int AudioFileInput::numChannels() const { return (int) reader->numChannels; }

int AudioFileInput::read (juce::AudioBuffer<float>& block, int samples)
{
    auto count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) samples, length - position);
    if (count > 0)
        reader->read (&block, 0, count, position, true, true);

    // The file shrank while it was being read.
    if (stream->shortAt >= 0)
    {
        endAt (stream->shortAt, "it was shortened while being read");
        stream->shortAt = -1;
        count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, length - position);
    }

    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        block.clear (channel, count, samples - count);
    position += count;
    return count;
}
} // namespace fretlark::render
