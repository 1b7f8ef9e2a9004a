#include "PluginProcessor.h"

#include "OtherInput.h"

#include <cmath>
#include <cstring>

namespace
{
float limitedOutput (float sample)
{
    return std::isfinite (sample) ? juce::jlimit (-1.0f, 1.0f, sample) : 0.0f;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}
} // namespace

float QuillonProcessor::blockTempo (float tempoParameter) const
{
    // The host's tempo wins whenever it reports one, playing or not.
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm))
                return (float) juce::jlimit (30.0, 300.0, *bpm);

    return tempoParameter;
}

fretlark::TrackedInput QuillonProcessor::trackedInput (const quillon::Engine::Controls& blockControls) const
{
    return { (int) rawValue (inputChannel), blockControls.inputGain };
}

float QuillonProcessor::otherInputPeak (const juce::AudioBuffer<float>& buffer, int numInputs, float gain) const
{
    const auto other = fretlark::untrackedChannel ((int) rawValue (inputChannel));
    if (other < 0 || other >= numInputs)
        return 0.0f;

    const auto peak = buffer.getMagnitude (other, 0, buffer.getNumSamples()) * gain;
    return std::isfinite (peak) ? peak : 0.0f;
}

void QuillonProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // Before anything reads the input: the take's capture, the tracker and the dry mix.
    unfedSecondInput.process (buffer, getTotalNumInputChannels());

    beginMidiBlock();

    auto s = controls();
    s.tempoBpm = blockTempo (s.tempoBpm);
    engine.configureVoice (s);

    const bool recording = beginTakeBlock (s, buffer);

    const bool panicking = panicRequest.exchange (false, std::memory_order_acq_rel);
    const bool resetting = resetRequest.exchange (false, std::memory_order_acq_rel);
    if (panicking || resetting)
    {
        set (hold, 0.0f);
        s.hold = false;
        engine.reset (sinkAt (0), panicking);
    }

    engine.checkConfiguration (s, sinkAt (0));

    const auto numSamples = buffer.getNumSamples();
    const auto numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const auto numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    auto* const* channels = buffer.getArrayOfWritePointers();

    auto nextMessage = midi.cbegin();
    const auto lastMessage = midi.cend();
    float inputPeak = 0.0f;
    // Read before the sample loop writes the output over the input.
    const auto otherPeak = otherInputPeak (buffer, numInputs, s.inputGain);

    // The configuration check and MIDI output off change nothing while the
    // snapshot stays as it was checked, so they run at the first sample and
    // after each refresh of the snapshot.
    bool snapshotFresh = true;
    auto tracked = trackedInput (s);

    // The synth's drive stage and the mix feed nothing back, so they wait for
    // a run of samples and then go through it at once, rather than holding up
    // each next sample's note steps and voice. A snapshot refreshed by
    // incoming MIDI starts a new run, so each run mixes with one snapshot.
    constexpr int runLength = 64;
    quillon::Engine::Undriven undriven[runLength];

    for (int n = 0; n < numSamples;)
    {
        const int runStart = n;
        const int runEnd = juce::jmin (numSamples, runStart + runLength);

        for (; n < runEnd; ++n)
        {
            if (n > runStart && nextMessage != lastMessage && (*nextMessage).samplePosition <= n)
                break;

            for (; nextMessage != lastMessage && (*nextMessage).samplePosition <= n; ++nextMessage)
            {
                const auto metadata = *nextMessage;

                // Only channel messages act; longer ones (system exclusive) are
                // skipped unwrapped, so they cannot make the audio thread allocate.
                if (metadata.numBytes > 3)
                    continue;

                incoming (metadata.getMessage(), s, n);

                const auto tempoOfBlock = s.tempoBpm;
                s = controls();
                s.tempoBpm = tempoOfBlock;
                engine.configureVoice (s);
                tracked = trackedInput (s);
                snapshotFresh = true;
            }

            // Heard here, sample by sample where the engine takes it, so the
            // loop goes through the block's input once.
            const auto input = tracked.at (channels, numInputs, n);

            auto sink = sinkAt (n);

            if (snapshotFresh)
            {
                engine.checkConfiguration (s, sink);
                engine.midiOutputOff (s, sink);
                snapshotFresh = false;
            }

            engine.processSample (s, input.heard, sink);

            undriven[n - runStart] = engine.synthUpToDrive();
            engine.publish();

            // A non-finite sample is no level the meter could show.
            if (std::isfinite (input.gained))
                inputPeak = juce::jmax (inputPeak, std::abs (input.gained));
        }

        const auto m = s.mix;

        for (int i = runStart; i < n; ++i)
        {
            const auto left = numInputs > 0 ? channels[0][i] : 0.0f;
            const auto right = numInputs > 1 ? channels[1][i] : left;
            const auto synth = engine.drive (undriven[i - runStart]);

            const auto outLeft = limitedOutput (s.outputGain * (left * (1.0f - m) + synth * m));
            // A guitar on both inputs alike mixes alike on both sides.
            const auto outRight = sameBits (left, right) ? outLeft
                                                         : limitedOutput (s.outputGain * (right * (1.0f - m) + synth * m));

            if (numOutputs > 0)
                channels[0][i] = outLeft;
            for (int extra = 1; extra < numOutputs; ++extra)
                channels[extra][i] = outRight;
        }
    }

    take.endBlock (recording, numSamples);

    inputLevel.store (juce::jmax (inputPeak, inputLevel.load (std::memory_order_acquire) * 0.85f),
                      std::memory_order_release);
    otherInputLevel.store (juce::jmax (otherPeak, otherInputLevel.load (std::memory_order_acquire) * 0.85f),
                           std::memory_order_release);

    midiOutput.handTo (midi);
}

void QuillonProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    unfedSecondInput.process (buffer, getTotalNumInputChannels());
    beginMidiBlock();
    engine.reset (sinkAt (0), false);
    midiOutput.handTo (midi);
    takeCapture.interrupt();

    // A mono guitar is heard on both sides.
    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2
        && buffer.getNumSamples() > 0)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}
