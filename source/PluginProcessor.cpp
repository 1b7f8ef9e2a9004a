#include "PluginProcessor.h"

#include "FactorySoundBank.h"
#include "PluginEditor.h"

namespace
{
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

QuillonProcessor::QuillonProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Guitar", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Synth + Guitar", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "QUILLON", ParameterTable::layout())
{
    // The spare MIDI reserves are refilled on the message thread while a
    // host plays; where there is none (a command-line tool), prepareToPlay
    // refills them alone.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        reserveRefill = std::make_unique<juce::TimedCallback> ([this] { midiOutput.refill(); });
        reserveRefill->startTimer (20);
    }
}

void QuillonProcessor::preset (int index)
{
    FactorySoundBank::apply (index, parameterTable);

    // A held note belongs to the old sound; the next block releases it cleanly.
    set (hold, 0.0f);
    resetRequest.store (true, std::memory_order_release);
}

int QuillonProcessor::soundInForce() const
{
    return FactorySoundBank::inForce (parameterTable);
}

const juce::String QuillonProcessor::getName() const
{
    return "Fretlark";
}

void QuillonProcessor::prepareToPlay (double newSampleRate, int)
{
    const auto limitedRate = juce::jmax (newSampleRate, 8000.0);
    engine.prepare (limitedRate);

    // Off the audio thread: the output's reserves are made whole again, and
    // a note still sounding is ended by the next block.
    midiOutput.prepare();

    take.prepare (limitedRate);
    takeCapture.prepare (limitedRate);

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
    // As long as the longest release setting, 2000 ms; a wider range there needs a longer tail
    // here, or a host may cut off the end of a note.
    return 2.0;
}

bool QuillonProcessor::acceptsMidi() const
{
    // Stays true while source is set to guitar audio, so a later switch to MIDI input needs no new
    // connection in the host.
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

// The index is ignored: factory sounds are applied through preset(), not through the host's
// program list.
void QuillonProcessor::setCurrentProgram (int) {}

const juce::String QuillonProcessor::getProgramName (int)
{
    // VST3 validators reject a program without a name.
    return "Default";
}

void QuillonProcessor::changeProgramName (int, const juce::String&) {}

// The two directions are checked separately, so mono in with stereo out is accepted as well as
// matching pairs.
bool QuillonProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // A missing bus reads as a disabled (empty) channel set, which is refused.
    return isMonoOrStereo (layout.getMainInputChannelSet()) && isMonoOrStereo (layout.getMainOutputChannelSet());
}

// The function JUCE's plug-in wrappers call for a new instance; the wrapper owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillonProcessor();
}
