#include "InputFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>

namespace fretlark::render
{
namespace
{
// The checks every input file passes before its contents are read.
bool isReadableFile (const juce::File& file, juce::String& error)
{
    const auto path = file.getFullPathName();

    if (file.isDirectory())
        error = path + " is a folder, not a file";
    else if (! file.existsAsFile())
        error = path + " does not exist";
    else if (file.getSize() == 0)
        error = path + " is empty";
    else if (! file.hasReadAccess() || juce::FileInputStream (file).failedToOpen())
        error = "cannot read " + path;
    else
        return true;

    return false;
}
} // namespace

bool readAudioFile (const juce::File& file, InputAudio& audio, juce::String& error)
{
    if (! isReadableFile (file, error))
        return false;

    const auto path = file.getFullPathName();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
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
    if (reader->lengthInSamples > std::numeric_limits<int>::max() || ! (reader->sampleRate > 0.0))
    {
        error = path + " is too long, or its sample rate is not usable";
        return false;
    }

    const auto length = (int) reader->lengthInSamples;
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize ((int) reader->numChannels, length);
    if (! reader->read (&audio.samples, 0, length, 0, true, true))
    {
        error = "cannot read the audio in " + path + " (the file may be cut short)";
        return false;
    }
    return true;
}

bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& events, juce::String& error)
{
    if (! isReadableFile (file, error))
        return false;

    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    if (! midi.readFrom (stream))
    {
        error = file.getFullPathName() + " is not a Standard MIDI File";
        return false;
    }

    midi.convertTimestampTicksToSeconds();

    events.clear();
    for (int track = 0; track < midi.getNumTracks(); ++track)
        for (const auto* holder : *midi.getTrack (track))
            if (! holder->message.isMetaEvent() && ! holder->message.isSysEx())
                events.addEvent (holder->message);
    events.sort();

    if (events.getNumEvents() == 0)
    {
        error = file.getFullPathName() + " holds no notes or other channel messages";
        return false;
    }
    return true;
}
} // namespace fretlark::render
