#include "Render.h"

namespace fretlark::render
{
namespace
{
// A host's play head that knows no tempo, so the tempo parameter rules the
// arpeggiator and the take.
class NoTempoPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return PositionInfo{}; }
};

bool prepare (QuillonProcessor& processor, int channels, double sampleRate, int blockSize, juce::String& error)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    if (! processor.setBusesLayout (layout))
    {
        error = "Fretlark does not take " + juce::String (channels) + " channels";
        return false;
    }

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // The processor has a lowest rate of its own; below it the output would
    // not match the file's rate.
    if (! juce::exactlyEqual (processor.engine.sampleRate, sampleRate))
    {
        error = "Fretlark cannot run at " + juce::String (sampleRate, 0) + " Hz (it runs at "
                + juce::String (processor.engine.sampleRate, 0) + " Hz or above)";
        return false;
    }
    return true;
}
} // namespace

bool render (QuillonProcessor& processor,
             const juce::AudioBuffer<float>& input,
             double sampleRate,
             const juce::MidiMessageSequence& incoming,
             int blockSize,
             const std::function<void (double fractionDone)>& progress,
             Rendering& result,
             juce::String& error)
{
    const auto channels = input.getNumChannels();
    const auto length = input.getNumSamples();

    if (! prepare (processor, channels, sampleRate, blockSize, error))
        return false;

    NoTempoPlayHead playHead;
    processor.setPlayHead (&playHead);

    result.output.setSize (channels, length);
    result.generated.clear();

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int nextIncoming = 0;

    double processingMs = 0.0;

    for (int start = 0; start < length; start += blockSize)
    {
        const auto samples = juce::jmin (blockSize, length - start);
        block.setSize (channels, samples, false, false, true);
        for (int channel = 0; channel < channels; ++channel)
            block.copyFrom (channel, 0, input, channel, start, samples);

        midi.clear();
        for (; nextIncoming < incoming.getNumEvents(); ++nextIncoming)
        {
            const auto& message = incoming.getEventPointer (nextIncoming)->message;
            const auto sample = juce::roundToInt (message.getTimeStamp() * sampleRate);
            if (sample >= start + samples)
                break;
            midi.addEvent (message, juce::jmax (0, sample - start));
        }

        // Only the processor's own work counts toward its speed.
        const auto before = juce::Time::getMillisecondCounterHiRes();
        processor.processBlock (block, midi);
        processingMs += juce::Time::getMillisecondCounterHiRes() - before;

        for (int channel = 0; channel < channels; ++channel)
            result.output.copyFrom (channel, start, block, channel, 0, samples);

        for (const auto metadata : midi)
        {
            auto message = metadata.getMessage();
            message.setTimeStamp ((start + metadata.samplePosition) / sampleRate);
            result.generated.addEvent (message);
        }

        if (progress)
            progress ((double) (start + samples) / length);
    }

    result.secondsTaken = processingMs * 0.001;
    processor.setPlayHead (nullptr);
    return true;
}
} // namespace fretlark::render
