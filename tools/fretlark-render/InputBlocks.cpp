/*
 * Hands out input one block at a time, advancing a position by the samples delivered and zeroing
 * whatever the source cannot fill.
 */
#include "InputBlocks.h"

namespace fretlark::render
{
int BufferInput::read (juce::AudioBuffer<float>& block, int samples)
{
    // With 1000 samples held, position 768 and 512 asked for, count is 232 and the other 280 are
    // cleared.
    const auto count = juce::jlimit (0, samples, buffer.getNumSamples() - position);
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        block.copyFrom (channel, 0, buffer, channel, position, count);
        block.clear (channel, count, samples - count);
    }
    position += count;
    return count;
}

int SilentInput::read (juce::AudioBuffer<float>& block, int samples)
{
    const auto count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) samples, length - position);
    block.clear (0, samples);
    position += count;
    return count;
}
} // namespace fretlark::render
