#include "PluginProcessor.h"

#include "PluginEditor.h"

namespace
{
constexpr const char* identifiers[QuillonProcessor::parameterCount] = {
    "inputGain", "threshold", "confidence", "sensitivity", "lowest", "highest", "inputChannel",
    "source", "midiOut", "channel", "transpose", "bends", "bendRange", "shape", "blend", "detune",
    "interval", "cutoff", "resonance", "filterEnv", "attack", "release", "drive", "glide", "mix",
    "output", "arp", "rate", "tempo", "hold", "record", "ccX", "ccY", "ccHold", "ccPanic"
};

juce::ParameterID parameterId (QuillonProcessor::Parameter parameter)
{
    return { QuillonProcessor::id (parameter), 1 };
}

std::unique_ptr<juce::AudioParameterFloat> floatParameter (QuillonProcessor::Parameter parameter,
                                                           const char* name,
                                                           float minimum,
                                                           float maximum,
                                                           float skew,
                                                           float defaultValue,
                                                           int decimals)
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction ([decimals] (float value, int)
                                                        { return juce::String (value, decimals); })
                          .withValueFromStringFunction ([] (const juce::String& text)
                                                        { return text.getFloatValue(); });

    return std::make_unique<juce::AudioParameterFloat> (parameterId (parameter),
                                                        name,
                                                        juce::NormalisableRange<float> (minimum, maximum, 0.0f, skew),
                                                        defaultValue,
                                                        attributes);
}

std::unique_ptr<juce::AudioParameterInt> intParameter (QuillonProcessor::Parameter parameter,
                                                       const char* name,
                                                       int minimum,
                                                       int maximum,
                                                       int defaultValue)
{
    return std::make_unique<juce::AudioParameterInt> (parameterId (parameter), name, minimum, maximum, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> choiceParameter (QuillonProcessor::Parameter parameter,
                                                             const char* name,
                                                             const juce::StringArray& choices,
                                                             int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (parameterId (parameter), name, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> boolParameter (QuillonProcessor::Parameter parameter,
                                                         const char* name,
                                                         bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (parameterId (parameter), name, defaultValue);
}

bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

QuillonProcessor::QuillonProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Guitar", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Synth + Guitar", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "QUILLON", layout())
{
    for (int index = 0; index < parameterCount; ++index)
    {
        const auto parameter = static_cast<Parameter> (index);
        auto* ranged = parameters.getParameter (id (parameter));
        jassert (ranged != nullptr && ranged->getParameterIndex() == index);
        rangedParameters[(size_t) index] = ranged;
        keepPlainValue (parameter);
    }
    addListener (this);

    outgoing.ensureSize (outgoingReserve);

    // The spare MIDI reserves are refilled on the message thread while a
    // host plays; where there is none (a command-line tool), prepareToPlay
    // refills them alone.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        reserveRefill = std::make_unique<juce::TimedCallback> ([this] { refillMidiReserves(); });
        reserveRefill->startTimer (20);
    }
}

QuillonProcessor::~QuillonProcessor()
{
    removeListener (this);
}

juce::AudioProcessorValueTreeState::ParameterLayout QuillonProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout result;

    result.add (floatParameter (inputGain, "Input gain (dB)", -18.0f, 36.0f, 1.0f, 0.0f, 1),
                floatParameter (threshold, "Tracking gate (dB)", -70.0f, -18.0f, 1.0f, -48.0f, 1),
                floatParameter (confidence, "Tracking confidence", 0.65f, 0.99f, 1.0f, 0.88f, 2),
                floatParameter (sensitivity, "Pick velocity sensitivity", 0.25f, 4.0f, 1.0f, 1.5f, 2),
                intParameter (lowest, "Lowest tracked MIDI note", 24, 72, 28),
                intParameter (highest, "Highest tracked MIDI note", 48, 96, 88),
                choiceParameter (inputChannel, "Tracking input", { "Left / mono guitar", "Right", "Stereo sum" }, 0),
                choiceParameter (source, "Control source", { "Guitar audio", "MIDI input" }, 0),
                boolParameter (midiOut, "Send MIDI", true),
                intParameter (channel, "MIDI output channel", 1, 16, 1),
                intParameter (transpose, "Transpose (semitones)", -24, 24, 0),
                boolParameter (bends, "Send pitch bends", false),
                intParameter (bendRange, "Pitch bend range (semitones)", 2, 12, 2),
                choiceParameter (shape, "Oscillator shape", { "Saw", "Pulse", "Sine" }, 0),
                floatParameter (blend, "Oscillator blend", 0.0f, 1.0f, 1.0f, 0.5f, 2),
                floatParameter (detune, "Oscillator detune (cents)", 0.0f, 30.0f, 1.0f, 8.0f, 1),
                choiceParameter (interval, "Oscillator 2 interval", { "Sub octave", "Unison", "Fifth", "Octave" }, 1),
                floatParameter (cutoff, "Filter cutoff (Hz)", 70.0f, 14000.0f, 0.3f, 1200.0f, 0),
                floatParameter (resonance, "Filter resonance", 0.0f, 0.95f, 1.0f, 0.25f, 2),
                floatParameter (filterEnv, "Filter envelope", 0.0f, 1.0f, 1.0f, 0.5f, 2),
                floatParameter (attack, "Synth attack (ms)", 1.0f, 500.0f, 0.4f, 5.0f, 0),
                floatParameter (release, "Synth release (ms)", 20.0f, 2000.0f, 0.4f, 180.0f, 0),
                floatParameter (drive, "Synth drive", 0.0f, 1.0f, 1.0f, 0.2f, 2),
                floatParameter (glide, "Glide (ms)", 0.0f, 300.0f, 0.5f, 20.0f, 0),
                floatParameter (mix, "Guitar / synth mix", 0.0f, 1.0f, 1.0f, 1.0f, 2),
                floatParameter (output, "Output (dB)", -30.0f, 6.0f, 1.0f, -6.0f, 1),
                boolParameter (arp, "Arpeggiator", false),
                choiceParameter (rate, "Arpeggiator division", { "Quarter notes", "Eighth notes", "Sixteenth notes" }, 1),
                floatParameter (tempo, "Free-running tempo (BPM)", 30.0f, 300.0f, 1.0f, 120.0f, 0),
                boolParameter (hold, "Hold note", false),
                boolParameter (record, "Record generated MIDI", false),
                intParameter (ccX, "ccX", -1, 127, -1),
                intParameter (ccY, "ccY", -1, 127, -1),
                intParameter (ccHold, "ccHold", -1, 127, -1),
                intParameter (ccPanic, "ccPanic", -1, 127, -1));

    return result;
}

const char* QuillonProcessor::id (Parameter parameter)
{
    return identifiers[juce::jlimit (0, parameterCount - 1, (int) parameter)];
}

void QuillonProcessor::set (Parameter parameter, float plainValue)
{
    // NaN has no place in any range: the parameter keeps its value.
    if (std::isnan (plainValue))
        return;

    auto* target = rangedParameters[(size_t) parameter];
    target->setValueNotifyingHost (target->convertTo0to1 (plainValue));
}

void QuillonProcessor::setNormalized (Parameter parameter, float normalisedValue)
{
    if (std::isnan (normalisedValue))
        return;

    rangedParameters[(size_t) parameter]->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
}

float QuillonProcessor::normalized (Parameter parameter) const
{
    return rangedParameters[(size_t) parameter]->getValue();
}

float QuillonProcessor::rawValue (Parameter parameter) const
{
    return plainValues[(size_t) parameter].load (std::memory_order_acquire);
}

void QuillonProcessor::keepPlainValue (Parameter parameter)
{
    // The framework's own copy is made the same way, so both read alike.
    const auto* from = rangedParameters[(size_t) parameter];
    plainValues[(size_t) parameter].store (from->convertFrom0to1 (from->getValue()), std::memory_order_release);
}

void QuillonProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    if (juce::isPositiveAndBelow (parameterIndex, (int) parameterCount))
        keepPlainValue (static_cast<Parameter> (parameterIndex));
}

quillon::Engine::Controls QuillonProcessor::controls() const
{
    static constexpr int intervalSemitones[] = { -12, 0, 7, 12 };

    const auto gain = [this] (Parameter parameter)
    { return juce::Decibels::decibelsToGain (rawValue (parameter)); };
    const auto whole = [this] (Parameter parameter)
    { return (int) rawValue (parameter); };
    const auto on = [this] (Parameter parameter)
    { return rawValue (parameter) > 0.5f; };

    quillon::Engine::Controls c;
    c.inputGain = gain (inputGain);
    c.gateLevel = gain (threshold);
    c.confidence = rawValue (confidence);
    c.sensitivity = rawValue (sensitivity);
    c.lowestNote = whole (lowest);
    c.highestNote = whole (highest);
    c.source = whole (source);
    c.channel = whole (channel);
    c.transpose = whole (transpose);
    c.bendRange = whole (bendRange);
    c.midiOut = on (midiOut);
    c.bends = on (bends);
    c.hold = on (hold);
    c.arp = on (arp);
    c.shape = whole (shape);
    c.intervalSemitones = intervalSemitones[juce::jlimit (0, 3, whole (interval))];
    c.rate = whole (rate);
    c.blend = rawValue (blend);
    c.detuneCents = rawValue (detune);
    c.cutoffHz = rawValue (cutoff);
    c.resonance = rawValue (resonance);
    c.filterEnv = rawValue (filterEnv);
    c.attackMs = rawValue (attack);
    c.releaseMs = rawValue (release);
    c.drive = rawValue (drive);
    c.glideMs = rawValue (glide);
    c.mix = rawValue (mix);
    c.outputGain = gain (output);
    c.tempoBpm = rawValue (tempo);

    if (c.lowestNote >= c.highestNote)
        c.highestNote = c.lowestNote + 1;

    return c;
}

void QuillonProcessor::refillMidiReserves()
{
    spareReserves.refill();
}

const juce::String QuillonProcessor::getName() const
{
    return "Fretlark";
}

void QuillonProcessor::prepareToPlay (double newSampleRate, int)
{
    // A note still sounding at the output is ended by the next block, so no
    // receiver is left with a hanging note across a restart.
    const auto oldNote = soundingNote.exchange (-1);
    if (oldNote >= 0)
    {
        pendingOffChannel.store (soundingChannel.load (std::memory_order_acquire), std::memory_order_release);
        pendingOffNote.store (oldNote, std::memory_order_release);
    }

    sampleRate = juce::jmax (newSampleRate, 8000.0);
    engine.prepare (sampleRate);

    // The storage in hand is made whole again here, off the audio thread,
    // and so are the spare reserves.
    outgoing.ensureSize (outgoingReserve);
    outgoingRoom = outgoingReserve;
    refillMidiReserves();

    takeCapture.prepare (sampleRate);

    engine.publishedNote.store (-1, std::memory_order_release);
    engine.publishedVelocity.store (0, std::memory_order_release);
    engine.publishedOutputNote.store (-1, std::memory_order_release);
    engine.publishedConfidence.store (0.0f, std::memory_order_release);

    panicRequest.store (false, std::memory_order_release);
    holdLatch = false;
    panicLatch = false;
    unfedSecondInput.forget();

    setLatencySamples (0);
}

void QuillonProcessor::releaseResources()
{
    panicRequest.store (true, std::memory_order_release);
}

void QuillonProcessor::reset()
{
    unfedSecondInput.forget();
}

double QuillonProcessor::getTailLengthSeconds() const
{
    return 2.0;
}

bool QuillonProcessor::acceptsMidi() const
{
    return true;
}

bool QuillonProcessor::producesMidi() const
{
    return true;
}

juce::AudioProcessorEditor* QuillonProcessor::createEditor()
{
    return new QuillonEditor (*this);
}

bool QuillonProcessor::hasEditor() const
{
    return true;
}

int QuillonProcessor::getNumPrograms()
{
    return 1;
}

int QuillonProcessor::getCurrentProgram()
{
    return 0;
}

void QuillonProcessor::setCurrentProgram (int) {}

const juce::String QuillonProcessor::getProgramName (int)
{
    // VST3 validators reject a program without a name.
    return "Default";
}

void QuillonProcessor::changeProgramName (int, const juce::String&) {}

bool QuillonProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // A missing bus reads as a disabled (empty) channel set, which is refused.
    return isMonoOrStereo (layout.getMainInputChannelSet()) && isMonoOrStereo (layout.getMainOutputChannelSet());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillonProcessor();
}
