/*
 * Drives the processor block by block, as a plug-in host would. renderBlocks prepares it, feeds it
 * the input audio and the MIDI due in each block, collects the MIDI it generates, and hands the
 * dry and processed audio to a handler; once the input ends it goes on with silence for the tail.
 * Recording must be on beforehand for events to count toward the take. render wraps this for audio
 * held whole in memory, with no tail and a handler that copies each block into one buffer.
 */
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

bool renderBlocks (QuillonProcessor& processor,
                   InputBlocks& input,
                   double sampleRate,
                   const juce::MidiMessageSequence& incoming,
                   int blockSize,
                   juce::int64 tailSamples,
                   const std::function<void (double fractionDone)>& progress,
                   const BlockHandler& handler,
                   StreamedRendering& result,
                   juce::String& error)
{
    const auto channels = input.numChannels();

    if (! prepare (processor, channels, sampleRate, blockSize, error))
        return false;

    NoTempoPlayHead playHead;
    processor.setPlayHead (&playHead);
    // The processor is given a pointer to this local play head, so it must be cleared on every way
    // out, a handler's refusal included.
    const juce::ScopeGuard forgetPlayHead{ [&processor] { processor.setPlayHead (nullptr); } };

    result = {};

    juce::AudioBuffer<float> in (channels, blockSize), block (channels, blockSize);
    juce::MidiBuffer midi;
    int nextIncoming = 0;
    const auto expected = (double) juce::jmax ((juce::int64) 1, input.expectedLength() + tailSamples);

    double processingMs = 0.0;
    bool inputEnded = false;
    juce::int64 tailLeft = tailSamples;
    double clock = 0.0;

    // With 1000 input samples, blocks of 512 and a tail of 600, the blocks hold 512, 488, 512 and
    // 88 samples and start at 0, 512, 1000 and 1512; the next pass finds the tail used up and
    // stops.
    for (juce::int64 start = 0;; start += in.getNumSamples())
    {
        int samples = 0;
        if (! inputEnded)
        {
            in.setSize (channels, blockSize, false, false, true);
            samples = input.read (in, blockSize);
            // A short read means the end of the input, and read is not called again. An input that
            // fills its last block exactly ends on the following read of 0.
            inputEnded = samples < blockSize;
            result.inputSamples += samples;
        }
        if (samples == 0)
        {
            // The take ends with the input, so a note still sounding there
            // ends there in the MIDI file; the audio runs on for the release.
            processor.set (QuillonProcessor::record, 0.0f);
            samples = (int) juce::jmin ((juce::int64) blockSize, tailLeft);
            tailLeft -= samples;
            if (samples == 0)
                break;
            in.setSize (channels, samples, false, false, true);
            in.clear();
        }
        // Shrinks a short last block to what was read while keeping its samples; the loop's step
        // and the copy below both go by this size.
        in.setSize (channels, samples, true, false, true);
        block.makeCopyOf (in, true);

        midi.clear();
        // Incoming events must be sorted by time, as the loop stops at the first one due later. At
        // 48000 Hz an event at 0.02 s falls on sample 960, which is offset 448 in the block
        // starting at 512. Times before zero land on offset 0.
        for (; nextIncoming < incoming.getNumEvents(); ++nextIncoming)
        {
            const auto& message = incoming.getEventPointer (nextIncoming)->message;
            const auto sample = juce::roundToInt (message.getTimeStamp() * sampleRate);
            if (sample >= start + samples)
                break;
            midi.addEvent (message, (int) juce::jmax ((juce::int64) 0, sample - start));
        }

        // The processor records a block's messages when recording is on as
        // the block begins, each at the time its clock gives; the renderer
        // keeps them the same way, beyond any take's length.
        const auto recording = processor.normalized (QuillonProcessor::record) > 0.5f;

        // Only the processor's own work counts toward its speed.
        const auto before = juce::Time::getMillisecondCounterHiRes();
        processor.processBlock (block, midi);
        processingMs += juce::Time::getMillisecondCounterHiRes() - before;

        // After processBlock the same buffer holds what the processor sent out. clock is still the
        // block's start here, so each event gets its time in seconds from the beginning of the
        // render.
        for (const auto metadata : midi)
        {
            auto message = metadata.getMessage();
            message.setTimeStamp (clock + metadata.samplePosition / sampleRate);
            result.generated.addEvent (message);
            // Events from the tail stay in generated but are not counted, so takeEvents tells
            // where the take ends in it.
            if (recording)
                ++result.takeEvents;
        }
        clock += samples / sampleRate;
        if (recording)
            result.takeSeconds = clock;

        result.renderedSamples = start + samples;
        // A handler that returns false stops the render with the reason it put in error, before
        // secondsTaken is set.
        if (handler && ! handler (in, block, error))
            return false;

        if (progress)
            progress ((double) result.renderedSamples / expected);
    }

    result.secondsTaken = processingMs * 0.001;
    return true;
}

bool render (QuillonProcessor& processor,
             const juce::AudioBuffer<float>& input,
             double sampleRate,
             const juce::MidiMessageSequence& incoming,
             int blockSize,
             const std::function<void (double fractionDone)>& progress,
             Rendering& result,
             juce::String& error)
{
    // Sized up front to the input's length; the tail of 0 passed below adds no blocks beyond it.
    result.output.setSize (input.getNumChannels(), input.getNumSamples());
    int written = 0;
    const auto keep =
        [&result, &written] (const juce::AudioBuffer<float>&, const juce::AudioBuffer<float>& output, juce::String&)
    {
        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            result.output.copyFrom (channel, written, output, channel, 0, output.getNumSamples());
        written += output.getNumSamples();
        return true;
    };

    BufferInput source (input);
    StreamedRendering streamed;
    if (! renderBlocks (processor, source, sampleRate, incoming, blockSize, 0, progress, keep, streamed, error))
        return false;

    result.generated = std::move (streamed.generated);
    result.secondsTaken = streamed.secondsTaken;
    return true;
}
} // namespace fretlark::render
