#include "RenderFile.h"

#include "AudioFileInput.h"
#include "FactorySounds.h"
#include "InputFiles.h"
#include "Interruption.h"
#include "MidiFileWriting.h"
#include "NoMidiReason.h"
#include "OutputFiles.h"
#include "OutputSafety.h"
#include "Picture.h"
#include "ProcessorSetup.h"
#include "Progress.h"
#include "Render.h"
#include "TranscribedInput.h"
#include "TranscribedMidi.h"
#include "WaveformOverview.h"

#include <cmath>
#include <mutex>

namespace fretlark::render
{
namespace
{
// The framework's shared pieces that a processor's life and the drawing of
// text reach (timers, fonts) are taken one thread at a time.
std::mutex& frameworkLock()
{
    // A local static is created on first use, and the language makes that creation happen once
    // even when several threads arrive together.
    static std::mutex lock;
    return lock;
}

// Putting the lock in the deleter covers every way a processor can go, early returns and
// exceptions included. The mutex is not recursive, so a thread must not let a handle go while it
// already holds the lock.
struct LockedDelete
{
    void operator() (QuillonProcessor* processor) const
    {
        const std::scoped_lock hold (frameworkLock());
        delete processor;
    }
};

using ProcessorHandle = std::unique_ptr<QuillonProcessor, LockedDelete>;

ProcessorHandle makeProcessor()
{
    const std::scoped_lock hold (frameworkLock());
    ProcessorHandle processor (new QuillonProcessor());
    // The renderer transcribes from the file itself, never from a capture.
    processor->takeCapture.setEnabled (false);
    return processor;
}

// Long enough for the synth's release, a one-pole fall with the release as
// its time constant, to sink 60 dB below where it began; never shorter than
// the tail the processor declares to hosts.
double releaseTailSeconds (const QuillonProcessor& processor)
{
    const auto release = currentValue (processor, QuillonProcessor::release) * 0.001;
    return juce::jmax (processor.getTailLengthSeconds(), release * std::log (1000.0));
}

juce::String settingsDescription (const RenderOptions& options)
{
    juce::StringArray parts;
    if (options.state != juce::File())
        parts.add ("the state " + options.state.getFileName());
    if (options.sound.has_value())
        parts.add ("\"" + factorySoundNames()[*options.sound] + "\"");
    // Tested before the settings are added, so a run with only settings reads as the default sound
    // followed by its changes.
    if (parts.isEmpty())
        parts.add ("the default sound");
    for (const auto& [identifier, value] : options.settings)
        parts.add (identifier + "=" + value);
    if (options.transcribe)
        parts.add ("transcribed");
    return parts.joinIntoString (", ");
}

// The take's file as the plug-in's export writes it, from messages the
// renderer kept itself: the plug-in's take holds a fixed number of events,
// and a recording given to the renderer may make any number.
bool writeTake (const QuillonProcessor& processor,
                const StreamedRendering& rendering,
                const juce::File& file,
                juce::String& error)
{
    TakeTrack track (processor.takeBpm());
    for (int i = 0; i < rendering.takeEvents; ++i)
    {
        const auto& message = rendering.generated.getEventPointer (i)->message;
        track.add (message, message.getTimeStamp());
    }
    return track.write (rendering.takeSeconds, file, error);
}

constexpr double longMidiOutputSeconds = 3600.0;

// A MIDI file's last event sets how long its output runs, and one stray
// event hours in would quietly make gigabytes of silence.
void tellLength (const juce::String& inputName,
                 double eventsEnd,
                 juce::int64 samples,
                 double sampleRate,
                 const Messages& messages,
                 bool alone)
{
    const auto seconds = (double) samples / sampleRate;
    // An hour at 48000 Hz is 172,800,000 samples, so 518,400,044 bytes.
    const auto size = juce::File::descriptionOfSizeInBytes (samples * 3 + 44); // mono 24-bit, as a MIDI input renders
    if (alone)
        messages.note ("Rendering " + inputName + ": " + durationText (seconds) + " of audio at "
                       + juce::String (sampleRate, 0) + " Hz (" + size + " of WAV)\n");
    // Given whether or not the file is alone, unlike the note above. With other files in the run
    // the input's name goes along, to show which one is meant.
    if (seconds > longMidiOutputSeconds)
        messages.warning (inputName + "'s last event is at " + durationText (eventsEnd) + ", so its output runs "
                              + durationText (seconds) + " (" + size
                              + "); if that event is a stray one, stop with Ctrl-C and remove it",
                          alone ? juce::String() : inputName);
}

// The input, opened: a streamed audio file, or the silence that a MIDI file's
// notes play over, with those notes.
struct OpenedInput
{
    // Owns the input. audioFile below points into the same object, so it is good only while blocks
    // keeps it, and it stays null for a MIDI input.
    std::unique_ptr<InputBlocks> blocks;
    double sampleRate = 0.0;
    juce::MidiMessageSequence incoming;
    const AudioFileInput* audioFile = nullptr; // the audio input, which may turn out shorter than it said
};

bool openInput (const RenderOptions& options, const juce::File& file, OpenedInput& input, juce::String& error)
{
    if (options.midiInput)
    {
        if (! readMidiFile (file, input.incoming, error))
            return false;
        input.sampleRate = options.midiSampleRate;
        // Rounded up so that a fraction of a sample at the end is not lost: 48000.48 samples
        // become 48001. A file without events still gets one sample.
        input.blocks = std::make_unique<SilentInput> (
            juce::jmax ((juce::int64) 1, (juce::int64) std::ceil (input.incoming.getEndTime() * input.sampleRate)));
        return true;
    }

    auto audio = std::make_unique<AudioFileInput>();
    if (! audio->open (file, error))
        return false;
    input.sampleRate = audio->sampleRate();
    // Taken before the move, which hands over ownership but leaves the object where it is.
    input.audioFile = audio.get();
    input.blocks = std::move (audio);
    return true;
}

bool render (const RenderOptions& options,
             const FileTargets& targets,
             const Messages& messages,
             bool alone,
             FileOutcome& outcome)
{
    auto& error = outcome.error;
    const auto inputName = targets.input.getFileName();
    const auto& wavFile = targets.outputs.audio;
    const auto& midiFile = targets.outputs.midi;
    const auto& pictureFile = targets.outputs.picture;

    // Which files may be written at all was settled for the whole run.
    PendingOutputs outputs;
    for (const auto& target : { wavFile, midiFile, pictureFile })
        if (target != juce::File() && ! outputs.add (target, error))
            return false;

    const auto processor = makeProcessor();
    if (! setUpProcessor (*processor, options, error))
        return false;

    OpenedInput input;
    if (! openInput (options, targets.input, input, error))
        return false;
    if (options.transcribe)
    {
        Progress progress ("Transcribing", alone ? (double) input.blocks->expectedLength() / input.sampleRate : 0.0);
        if (! transcribeRecording (
                *processor,
                targets.input,
                options.blockSize,
                [&progress] (double done) { progress.update (done); },
                input.incoming,
                error))
            return false;
    }

    const auto tailSeconds = options.tailSeconds.value_or (releaseTailSeconds (*processor));
    const auto tailSamples = (juce::int64) std::ceil (tailSeconds * input.sampleRate);
    if (options.midiInput)
        tellLength (inputName,
                    input.incoming.getEndTime(),
                    input.blocks->expectedLength() + tailSamples,
                    input.sampleRate,
                    messages,
                    alone);

    WavStream wav;
    if (! wav.open (outputs.temporaryFor (wavFile),
                    wavFile,
                    input.sampleRate,
                    input.blocks->numChannels(),
                    renderMarks (targets.input),
                    error))
        return false;

    // The picture shows the guitar that went in, or for a MIDI input the synth that came out.
    const auto drawn = pictureFile != juce::File();
    WaveformOverview overview (input.blocks->expectedLength() + tailSamples);
    ChannelPeaks inputPeaks;

    const auto eachBlock =
        [&] (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, juce::String& blockError)
    {
        if (interrupted())
        {
            blockError = "interrupted";
            return false;
        }
        inputPeaks.add (in);
        if (drawn)
            overview.add (options.midiInput ? out : in);
        return wav.write (out, blockError);
    };

    StreamedRendering rendering;
    {
        Progress progress ("Rendering", alone ? (double) input.blocks->expectedLength() / input.sampleRate : 0.0);
        if (! renderBlocks (
                *processor,
                *input.blocks,
                input.sampleRate,
                input.incoming,
                options.blockSize,
                tailSamples,
                [&progress] (double done) { progress.update (done); },
                eachBlock,
                rendering,
                error))
            return false;
    }
    if (! wav.finish (error))
        return false;

    auto& facts = outcome.facts;
    facts.input = inputName;
    facts.settings = settingsDescription (options);
    facts.inputSeconds = (double) rendering.inputSamples / input.sampleRate;
    facts.renderedSeconds = (double) rendering.renderedSamples / input.sampleRate;
    facts.secondsTaken = rendering.secondsTaken;
    facts.written.add (wavFile.getFullPathName());

    // Without a note there is no take to export; the audio is still the render.
    juce::String noMidi;
    if (rendering.takeEvents == 0)
    {
        const auto source = options.midiInput    ? NoteSource::midiFile
                            : options.transcribe ? NoteSource::transcribed
                                                 : NoteSource::tracked;
        noMidi = noMidiReason (*processor, inputName, source, inputPeaks) + "; no MIDI file was written"
                 + (midiFile.existsAsFile() ? " (the older " + midiFile.getFileName() + " is left as it was)"
                                            : juce::String());
        outputs.drop (midiFile);
    }
    else
    {
        if (! writeTake (*processor, rendering, outputs.temporaryFor (midiFile), error))
        {
            error = cannotWrite (midiFile, error);
            return false;
        }
        facts.written.add (midiFile.getFullPathName());
    }

    const auto bendRange = (int) currentValue (*processor, QuillonProcessor::bendRange);
    outcome.generated = collectNotes (rendering.generated, facts.renderedSeconds, bendRange);

    if (drawn)
    {
        PictureContent content;
        const auto dot = juce::String ("  ") + juce::String::charToString (0x00b7) + "  ";
        content.title = "Fretlark" + dot + facts.input + dot + facts.settings + dot
                        + juce::String ((int) outcome.generated.notes.size()) + " notes";
        content.waveformLabel = options.midiInput ? "Output (synth)" : "Guitar input";
        content.waveform = &overview;
        content.sampleRate = input.sampleRate;
        content.generated = &outcome.generated;

        juce::Image image;
        {
            const std::scoped_lock hold (frameworkLock());
            image = drawPicture (content);
        }
        if (! writePng (image, outputs.temporaryFor (pictureFile), pictureFile, error))
            return false;
        facts.written.add (pictureFile.getFullPathName());
    }

    if (interrupted())
    {
        error = "interrupted";
        return false;
    }
    if (! outputs.commit (error))
        return false;

    // Known only now that the input has been read to its end.
    if (input.audioFile != nullptr && input.audioFile->warning().isNotEmpty())
        outcome.warnings.add (input.audioFile->warning());
    if (noMidi.isNotEmpty())
        outcome.warnings.add (noMidi);
    return true;
}
} // namespace

// The outcome is filled in as the render goes, so a failed one may already hold facts and names of
// written files. Look at succeeded before using them.
FileOutcome renderFile (const RenderOptions& options, const FileTargets& targets, const Messages& messages, bool alone)
{
    FileOutcome outcome;
    try
    {
        outcome.succeeded = render (options, targets, messages, alone, outcome);
    }
    catch (const std::bad_alloc&)
    {
        outcome.succeeded = false;
        outcome.error = "not enough memory to render " + targets.input.getFullPathName();
    }
    // An interruption that arrives after the commit does not count, since the outputs are complete
    // by then.
    outcome.interrupted = ! outcome.succeeded && interrupted();
    return outcome;
}
} // namespace fretlark::render
