// fretlark-render: runs a DI guitar recording (or a MIDI file) through the real
// Fretlark processor and writes its audio, its MIDI take and, on request, a
// picture of what it played.

#include "FactorySounds.h"
#include "GeneratedNotes.h"
#include "InputFiles.h"
#include "OutputFiles.h"
#include "Picture.h"
#include "ProcessorSetup.h"
#include "Progress.h"
#include "Render.h"
#include "RenderOptions.h"
#include "Summary.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <new>

namespace
{
using namespace fretlark::render;

// A silent input as long as the MIDI file's last event plus the processor's
// own tail, which covers the longest synth release.
juce::AudioBuffer<float> silenceFor (const juce::MidiMessageSequence& events, double sampleRate, double tailSeconds)
{
    const auto seconds = events.getEndTime() + tailSeconds;
    juce::AudioBuffer<float> silence (1, juce::jmax (1, (int) std::ceil (seconds * sampleRate)));
    silence.clear();
    return silence;
}

juce::String settingsDescription (const RenderOptions& options)
{
    juce::StringArray parts;
    if (options.state != juce::File())
        parts.add ("the state " + options.state.getFileName());
    if (options.sound.has_value())
        parts.add ("\"" + factorySoundNames()[*options.sound] + "\"");
    if (parts.isEmpty())
        parts.add ("the default sound");
    for (const auto& [identifier, value] : options.settings)
        parts.add (identifier + "=" + value);
    return parts.joinIntoString (", ");
}

// Everything a run does; false with a one-line reason, leaving no output behind.
bool run (const RenderOptions& options, juce::String& error)
{
    const auto wavFile = options.outputBase.withFileExtension ("wav");
    const auto midiFile = options.outputBase.withFileExtension ("mid");

    PendingOutputs outputs;
    for (const auto& target : { wavFile, midiFile, options.picture })
    {
        if (target == juce::File())
            continue;
        if (target == options.input)
        {
            error = "the output " + target.getFullPathName() + " would overwrite the input";
            return false;
        }
        if (! outputs.add (target, error))
            return false;
    }

    const auto processor = std::make_unique<QuillonProcessor>();
    if (! setUpProcessor (*processor, options, error))
        return false;

    InputAudio input;
    juce::MidiMessageSequence incoming;
    if (options.midiInput)
    {
        if (! readMidiFile (options.input, incoming, error))
            return false;
        input.sampleRate = options.midiSampleRate;
        input.samples = silenceFor (incoming, input.sampleRate, processor->getTailLengthSeconds());
    }
    else if (! readAudioFile (options.input, input, error))
    {
        return false;
    }

    const auto inputSeconds = input.samples.getNumSamples() / input.sampleRate;
    Rendering rendering;
    {
        Progress progress (inputSeconds);
        if (! render (
                *processor,
                input.samples,
                input.sampleRate,
                incoming,
                options.blockSize,
                [&progress] (double done) { progress.update (done); },
                rendering,
                error))
            return false;
    }

    if (processor->takeFull.load())
    {
        error = "the generated MIDI outgrew the take's " + juce::String (QuillonProcessor::maxTakeEvents)
                + " events; render the input in shorter pieces";
        return false;
    }
    if (processor->takeCount.load() == 0)
    {
        error = "no MIDI was generated from " + options.input.getFileName()
                + " (no notes found: try a lower --set threshold or a higher inputGain, and keep midiOut on)";
        return false;
    }

    if (! writeWav (rendering.output, input.sampleRate, outputs.temporaryFor (wavFile), error))
        return false;
    if (! processor->exportMidi (outputs.temporaryFor (midiFile), error))
    {
        error = "cannot write " + midiFile.getFullPathName() + ": " + error;
        return false;
    }

    const auto bendRange =
        (int) processor->parameters.getRawParameterValue (QuillonProcessor::id (QuillonProcessor::bendRange))->load();
    const auto generated = collectNotes (rendering.generated, inputSeconds, bendRange);

    RunFacts facts{
        options.input.getFileName(), settingsDescription (options), inputSeconds, rendering.secondsTaken, {}
    };
    facts.written.add (wavFile.getFullPathName());
    facts.written.add (midiFile.getFullPathName());

    if (options.picture != juce::File())
    {
        PictureContent content;
        const auto dot = juce::String ("  ") + juce::String::charToString (0x00b7) + "  ";
        content.title = "Fretlark" + dot + facts.input + dot + facts.settings + dot
                        + juce::String ((int) generated.notes.size()) + " notes";
        content.waveformLabel = options.midiInput ? "Output (synth)" : "Guitar input";
        content.waveform = options.midiInput ? &rendering.output : &input.samples;
        content.sampleRate = input.sampleRate;
        content.generated = &generated;

        if (! writePng (drawPicture (content), outputs.temporaryFor (options.picture), error))
            return false;
        facts.written.add (options.picture.getFullPathName());
    }

    if (! outputs.commit (error))
        return false;

    std::cout << summaryText (generated, facts) << std::flush;
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameters want the framework's message manager alive.
    const juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    RenderOptions options;
    juce::String error;

    try
    {
        if (parseArguments (arguments, options, error))
        {
            if (options.showHelp)
            {
                std::cout << helpText() << std::flush;
                return 0;
            }
            if (options.listParameters)
            {
                std::cout << describeParameters (*std::make_unique<QuillonProcessor>()) << std::flush;
                return 0;
            }
            if (run (options, error))
                return 0;
        }
    }
    catch (const std::bad_alloc&)
    {
        error = "not enough memory to render " + options.input.getFullPathName();
    }

    std::cerr << "fretlark-render: " << error << std::endl;
    return 1;
}
