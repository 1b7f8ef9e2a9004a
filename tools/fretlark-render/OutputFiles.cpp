/*
 * Keeps output files from appearing half written, and writes WAV and PNG data. PendingOutputs
 * pairs each target with a temporary file: add it, write to what temporaryFor gives, then commit
 * puts it in the target's place. A pair destroyed without commit deletes its temporary file and
 * leaves the target alone. WavStream is used as open, write as often as needed, then finish, and
 * its messages name the file the user asked for.
 */
#include "OutputFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

namespace fretlark::render
{
bool PendingOutputs::add (const juce::File& target, juce::String& error)
{
    const auto folder = target.getParentDirectory();

    // The folder must be writable even when the target exists, because the temporary file is made
    // beside the target and then takes its place.
    if (! folder.isDirectory())
        error = cannotWrite (target, "the folder " + folder.getFullPathName() + " does not exist");
    else if (target.isDirectory())
        error = cannotWrite (target, "it is a folder");
    else if (! folder.hasWriteAccess() || (target.exists() && ! target.hasWriteAccess()))
        error = cannotWrite (target, "no permission");
    else
    {
        files.push_back (std::make_unique<juce::TemporaryFile> (target));
        return true;
    }
    return false;
}

juce::File PendingOutputs::temporaryFor (const juce::File& target) const
{
    for (const auto& file : files)
        if (file->getTargetFile() == target)
            return file->getFile();

    // Reached for a target that add did not accept or that drop took out; a debug build stops
    // here, others get an empty File.
    jassertfalse;
    return {};
}

bool PendingOutputs::commit (juce::String& error)
{
    // Targets are replaced one at a time in the order they were added, so after a failure the
    // earlier ones are already new and the later ones untouched.
    for (const auto& file : files)
    {
        if (! file->overwriteTargetFileWithTemporary())
        {
            error = cannotWrite (file->getTargetFile(), "it could not take the place of the older file");
            return false;
        }
    }
    return true;
}

void PendingOutputs::drop (const juce::File& target)
{
    // Erasing the entry destroys its TemporaryFile, which deletes the temporary file; an older
    // file at target stays.
    files.erase (std::remove_if (files.begin(),
                                 files.end(),
                                 [&target] (const auto& file) { return file->getTargetFile() == target; }),
                 files.end());
}

juce::String cannotWrite (const juce::File& file, const juce::String& reason)
{
    return "cannot write " + file.getFullPathName() + (reason.isEmpty() ? juce::String() : ": " + reason);
}

WavStream::WavStream() = default;
WavStream::~WavStream() = default;

bool WavStream::open (const juce::File& file,
                      const juce::File& shownAs,
                      double sampleRate,
                      int channels,
                      const juce::StringPairArray& info,
                      juce::String& error)
{
    named = shownAs;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
    {
        error = cannotWrite (named, stream->getStatus().getErrorMessage());
        return false;
    }

    output = stream.get();
    juce::WavAudioFormat wav;
    // The writer takes the stream over only on success. On null it still belongs to the unique_ptr
    // and goes with it on return, so output is cleared below, and release waits until after the
    // test.
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 24, info, 0));
    if (writer == nullptr)
    {
        output = nullptr;
        error = cannotWrite (named,
                             "no 24-bit WAV file takes " + juce::String (channels) + " channels at "
                                 + juce::String (sampleRate, 0) + " Hz");
        return false;
    }

    // The writer owns the stream from here on.
    stream.release();
    return true;
}

juce::String WavStream::failure()
{
    // True after an open that failed or once finish has run: there is no stream left to ask for a
    // reason.
    if (output == nullptr)
        return cannotWrite (named, {});

    // A write the system cut short (at a full disk or a size limit) gives no
    // reason; one more byte at the file's end fails with it. The file is
    // thrown away anyway.
    if (output->getStatus().wasOk() && output->setPosition (output->getFile().getSize()))
    {
        output->writeByte (0);
        // The stream buffers its writes, so without this flush the extra byte would stay in memory
        // and no error would show.
        output->flush();
    }
    return cannotWrite (named, output->getStatus().getErrorMessage());
}

bool WavStream::write (const juce::AudioBuffer<float>& audio, juce::String& error)
{
    // The stream's status is asked as well as the writer's result, because buffered data may reach
    // the disk, and fail there, later than the call that wrote it.
    if (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) && output->getStatus().wasOk())
        return true;
    error = failure();
    return false;
}

bool WavStream::finish (juce::String& error)
{
    // The header gets its final sizes here; the stream's own flush shows
    // whether the last buffered samples reached the disk.
    const auto written = writer->flush() && (output->flush(), output->getStatus().wasOk());
    if (! written)
        error = failure();
    // Comes after failure, which still needs the stream: resetting the writer destroys the stream
    // with it, so output must not be kept.
    writer.reset();
    output = nullptr;
    return written;
}

bool writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file, juce::String& error)
{
    WavStream stream;
    // Each step runs only if the one before it succeeded, so error holds the first failure.
    return stream.open (file, file, sampleRate, audio.getNumChannels(), {}, error) && stream.write (audio, error)
           && stream.finish (error);
}

bool writePng (const juce::Image& image, const juce::File& file, const juce::File& shownAs, juce::String& error)
{
    juce::FileOutputStream stream (file);
    if (stream.failedToOpen())
    {
        error = cannotWrite (shownAs, stream.getStatus().getErrorMessage());
        return false;
    }
    const auto written = juce::PNGImageFormat().writeImageToStream (image, stream);
    // Flushed before the status is read, as an error in the last buffered bytes would otherwise go
    // unnoticed.
    stream.flush();
    if (! written || stream.getStatus().failed())
    {
        error = cannotWrite (shownAs, stream.getStatus().getErrorMessage());
        return false;
    }
    return true;
}
} // namespace fretlark::render
