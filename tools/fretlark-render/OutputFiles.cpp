#include "OutputFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace fretlark::render
{
bool PendingOutputs::add (const juce::File& target, juce::String& error)
{
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        error =
            "cannot write " + target.getFullPathName() + ": the folder " + folder.getFullPathName() + " does not exist";
    else if (target.isDirectory())
        error = "cannot write " + target.getFullPathName() + ": it is a folder";
    else if (! folder.hasWriteAccess() || (target.exists() && ! target.hasWriteAccess()))
        error = "cannot write " + target.getFullPathName() + ": no permission";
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

    jassertfalse;
    return {};
}

bool PendingOutputs::commit (juce::String& error)
{
    for (const auto& file : files)
    {
        if (! file->overwriteTargetFileWithTemporary())
        {
            error = "cannot write " + file->getTargetFile().getFullPathName();
            return false;
        }
    }
    return true;
}

WavStream::WavStream() = default;
WavStream::~WavStream() = default;

bool WavStream::open (const juce::File& target, double sampleRate, int channels, juce::String& error)
{
    file = target;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->failedToOpen())
    {
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 24, {}, 0));
    }
    if (writer == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    // The writer owns the stream from here on.
    stream.release();
    return true;
}

bool WavStream::write (const juce::AudioBuffer<float>& audio, juce::String& error)
{
    if (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return true;
    error = "cannot write " + file.getFullPathName();
    return false;
}

bool WavStream::finish (juce::String& error)
{
    // The header gets its final sizes when the writer goes.
    const auto flushed = writer->flush();
    writer.reset();
    if (flushed)
        return true;
    error = "cannot write " + file.getFullPathName();
    return false;
}

bool writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file, juce::String& error)
{
    WavStream stream;
    return stream.open (file, sampleRate, audio.getNumChannels(), error) && stream.write (audio, error)
           && stream.finish (error);
}

bool writePng (const juce::Image& image, const juce::File& file, juce::String& error)
{
    juce::FileOutputStream stream (file);
    if (stream.failedToOpen() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    stream.flush();
    if (stream.getStatus().failed())
    {
        error = "cannot write " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();
        return false;
    }
    return true;
}
} // namespace fretlark::render
