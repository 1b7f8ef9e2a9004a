/*
 * Opens a WAV or AIFF file once its header has passed checks made apart from the framework, then
 * hands out its samples block by block. open must succeed before sampleRate, numChannels or read
 * is called, as they use the reader it sets up. That reader owns the WatchedStream, whose marks
 * steer the rest: lastMove tells dataStart where the samples begin, and shortAt tells read that
 * bytes went missing.
 */
#include "AudioFileInput.h"

#include "HeaderChecks.h"
#include "InputFiles.h"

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
        // Only the first short read is kept until shortAt is set back to -1: 1000 bytes got of
        // 4096 wanted at 10000 set it to 11000. A negative result from a failed read counts as no
        // bytes.
        if (got < bytes && shortAt < 0)
            shortAt = start + juce::jmax (0, got);
        for (const auto& patch : patches)
            overlay (patch, start, static_cast<char*> (destination), got);
        return got;
    }

    juce::int64 lastMove = -1;
    juce::int64 shortAt = -1; // the first byte that a read wanted and did not get

private:
    // Writes the patch's value low byte first, and only those of its four bytes that fall inside
    // this read, since the reader may fetch the field in pieces. For a patch at 40 and a read of 4
    // bytes from 42, the patch's last two bytes land in bytes[0] and bytes[1].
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

// The framework's reader walks the header on its own; it must find what the
// checks passed, or it would read something else than was checked.
juce::String disagreement (const juce::AudioFormatReader& reader, const CheckedHeader& checked)
{
    // Both sides go through the same wording, so the texts differ just where a compared value
    // does. Rates are cut to whole hertz first, so 44100.5 and 44100 agree.
    const auto described =
        [] (juce::int64 channels, juce::int64 bits, bool floating, juce::int64 rate, juce::int64 frames)
    {
        return juce::String (channels) + " channels of " + juce::String (bits) + "-bit " + (floating ? "float" : "PCM")
               + " at " + juce::String (rate) + " Hz, " + juce::String (frames) + " frames";
    };
    const auto ours = described (checked.channels,
                                 checked.bitsPerSample,
                                 checked.floatingPoint,
                                 (juce::int64) checked.sampleRate,
                                 checked.frames);
    const auto theirs = described (reader.numChannels,
                                   reader.bitsPerSample,
                                   reader.usesFloatingPointData,
                                   (juce::int64) reader.sampleRate,
                                   reader.lengthInSamples);
    return ours == theirs ? juce::String() : "reads both as " + ours + " and as " + theirs;
}
} // namespace

AudioFileInput::AudioFileInput() = default;
AudioFileInput::~AudioFileInput() = default;

bool AudioFileInput::open (const juce::File& file, juce::String& error)
{
    if (! isReadableFile (file, error))
        return false;

    path = file.getFullPathName();
    const auto fileBytes = file.getSize();
    const auto header = readAudioFileHeader (file);
    const auto sizes = streamingSizes (header, fileBytes);
    CheckedHeader checked;
    if (! checkHeader (file, header, sizes, checked, error))
        return false;

    // The reader gets the same patches that checkHeader worked with; without them it would see the
    // unset sizes and disagree with the checked ones.
    auto watched = std::make_unique<WatchedStream> (file, sizes.patches);
    if (! watched->openedOk())
    {
        error = "cannot read " + path;
        return false;
    }
    // Taken before the move below, which hands the stream over to the reader; from then on this
    // pointer is good only as long as the reader lives.
    stream = watched.get();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    reader.reset (formats.createReaderFor (std::move (watched)));
    if (reader == nullptr)
    {
        error = path + " is not a WAV or AIFF audio file";
        return false;
    }
    if (const auto differs = disagreement (*reader, checked); differs.isNotEmpty())
    {
        error = path + "'s header " + differs;
        return false;
    }

    length = checked.frames;
    bytesPerFrame = checked.bytesPerFrame();
    firstByte = checked.dataStart;
    // endAt turns byte positions into frames by counting from firstByte, so the reader has to
    // start its samples at the very byte the checks found.
    if (dataStart() != firstByte)
    {
        error = "cannot find the audio in " + path;
        return false;
    }
    // The reason is put together before endAt shortens length, so it names the promised duration
    // and not the held one.
    if (checked.framesHeld < length)
        endAt (fileBytes, "its header promises " + secondsText (length, reader->sampleRate));

    // Comes after endAt so that length is already what will be rendered, and goes in at 0 to be
    // told ahead of a notice about an early end.
    if (! sizes.unset.isEmpty())
        notices.insert (0,
                        path + " has a streaming header (its " + sizes.unset.joinIntoString (" and ")
                            + (sizes.unset.size() > 1 ? " sizes are" : " size is") + " left unset); rendering the "
                            + secondsText (length, reader->sampleRate) + " of audio it holds");
    return true;
}

juce::int64 AudioFileInput::dataStart()
{
    // Reading one frame at sample 0 makes the reader seek to its first sample. lastMove is cleared
    // first because parsing the header moved the stream too; it stays -1 if the reader never
    // seeks, which open then refuses.
    juce::AudioBuffer<float> frame ((int) reader->numChannels, 1);
    stream->lastMove = -1;
    reader->read (&frame, 0, 1, 0, true, true);
    // Only the samples' own reads count from here on.
    stream->shortAt = -1;
    return stream->lastMove;
}

void AudioFileInput::endAt (juce::int64 fileBytes, const juce::String& why)
{
    // Only whole frames count: 1000 bytes with samples from 44 at 6 bytes a frame hold 159, and
    // the last 2 bytes are left out.
    const auto held = juce::jmax ((juce::int64) 0, (fileBytes - firstByte) / bytesPerFrame);
    notices.add (path + " ends early (" + why + "); rendering the " + secondsText (held, reader->sampleRate)
                 + " it holds");
    length = juce::jmin (length, held);
}

double AudioFileInput::sampleRate() const { return reader->sampleRate; }

int AudioFileInput::numChannels() const { return (int) reader->numChannels; }

int AudioFileInput::read (juce::AudioBuffer<float>& block, int samples)
{
    // With length 1000 and position 900, a request for 256 samples gives 100; at the end it gives
    // 0 and the reader is not asked.
    auto count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) samples, length - position);
    if (count > 0)
        reader->read (&block, 0, count, position, true, true);

    // The file shrank while it was being read.
    if (stream->shortAt >= 0)
    {
        endAt (stream->shortAt, "it was shortened while being read");
        stream->shortAt = -1;
        // The new length may lie before position, as with 850 against 900; the lower limit makes
        // that 0, so position never moves back.
        count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, length - position);
    }

    // Clears every channel from count up to samples, so the caller gets a full block with silence
    // after the input's end.
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        block.clear (channel, count, samples - count);
    position += count;
    return count;
}
} // namespace fretlark::render
