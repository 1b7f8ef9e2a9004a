/*
 * Writes the notes transcribed from the take's recorded guitar to a MIDI file. One snapshot of the
 * controls sets the transcription, channel, transposition and bends, so they agree. With nothing
 * captured, no notes found or a failed write it returns false; a capture that ended early still
 * has its notes written, and returns true with a notice.
 */
#include "PluginProcessor.h"

#include "MidiFileWriting.h"
#include "TranscribedMidi.h"

namespace
{
juce::String whereTheCaptureEnds (const TakeCapture::Transcription& transcription, double capacity, double takeSeconds)
{
    const auto reached = fretlark::durationText (transcription.capturedSeconds);
    // Tested first, so a full capture is the reason given if both flags are set.
    if (transcription.full)
        return "The take runs " + fretlark::durationText (takeSeconds) + ", longer than the "
               + fretlark::durationText (capacity) + " the transcription can hold: its notes end " + reached
               + " into the take.";
    return "The analysis fell behind the audio " + reached
           + " into the take (the host ran it faster than it could follow), so the transcribed notes end there.";
}
} // namespace

bool QuillonProcessor::exportTranscribedMidi (const juce::File& file,
                                              juce::String& error,
                                              juce::String& notice,
                                              const std::function<void (double fractionDone)>& progress)
{
    // An earlier export's notice must not outlive a run that returns early.
    notice.clear();
    const auto settings = controls();
    const auto transcription = takeCapture.transcribe (fretlark::transcriptionSettings (settings), progress);
    if (transcription.capturedSeconds <= 0.0)
    {
        error = "Record a take first: the transcription reads the guitar recorded with it.";
        return false;
    }
    if (transcription.stretches.empty())
    {
        error = "The transcription found no notes in the recorded guitar.";
        return false;
    }

    const auto midiChannel = juce::jlimit (1, 16, settings.channel);
    fretlark::TakeTrack track (take.tempo());

    // A receiver reads the wheel in the range the live notes would announce.
    if (settings.bends)
        quillon::Engine::bendRangeMessage (
            midiChannel,
            settings.bendRange,
            [&track] (const quillon::Engine::Event& event)
            { track.add (juce::MidiMessage::controllerEvent (event.channel, event.number, event.value), 0.0); });

    for (const auto& stretch : transcription.stretches)
    {
        // As played, transposed as the live notes are; an arpeggio is a way
        // of playing them, not what was played.
        auto notes = stretch.notes;
        // Limited after the shift: 120 raised by 12 becomes 127, not 132.
        for (auto& note : notes)
            note.note = juce::jlimit (0, 127, note.note + settings.transpose);

        // Event times count from the stretch's start: an event at 0.5 s in a stretch at 12 s lands
        // at 12.5 s.
        for (const auto* event : fretlark::midiForNotes (notes, stretch.sampleRate, settings.bends, midiChannel))
            track.add (event->message, stretch.takeSeconds + event->message.getTimeStamp());
    }

    const auto takeSeconds = take.end();
    if (! track.write (takeSeconds, file, error))
        return false;

    // Set only after the write has succeeded, so a failed one leaves no notice.
    if (transcription.full || transcription.fellBehind)
        notice = whereTheCaptureEnds (transcription, takeCapture.capacity(), takeSeconds);
    return true;
}

// Asks for the captured length without transcribing, so an export can still find no notes after a
// true here.
bool QuillonProcessor::hasCapturedTake() const { return takeCapture.capturedSeconds() > 0.0; }
