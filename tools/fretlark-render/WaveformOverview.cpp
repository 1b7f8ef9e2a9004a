/*
 * Folds successive blocks into one low-high range per fixed stretch of samples, with the channels
 * merged. The running sample count carries over between blocks, so they must arrive in order, and
 * lookups answer in whole stretches.
 */
#include "WaveformOverview.h"

namespace fretlark::render
{
// Rounds up: 10 samples in 4 bins gives 3 per bin.
WaveformOverview::WaveformOverview (juce::int64 expectedSamples, int binCount)
    : samplesPerBin (juce::jmax ((juce::int64) 1, (expectedSamples + binCount - 1) / juce::jmax (1, binCount)))
{
    bins.reserve ((size_t) juce::jmax (1, binCount));
}

void WaveformOverview::add (const juce::AudioBuffer<float>& block)
{
    for (int n = 0; n < block.getNumSamples();)
    {
        const auto offset = samples % samplesPerBin;
        // Stops at the nearer end, block or bin: with 3 per bin and 4 samples in, a block of 5
        // splits into 2 and 3.
        const auto count = (int) juce::jmin ((juce::int64) (block.getNumSamples() - n), samplesPerBin - offset);

        auto range = block.findMinMax (0, n, count);
        for (int channel = 1; channel < block.getNumChannels(); ++channel)
            range = range.getUnionWith (block.findMinMax (channel, n, count));

        if (offset == 0)
            bins.push_back (range);
        else
            bins.back() = bins.back().getUnionWith (range);

        samples += count;
        n += count;
    }
}

juce::Range<float> WaveformOverview::between (juce::int64 first, juce::int64 last) const
{
    if (bins.empty())
        return {};

    const auto from = (size_t) juce::jlimit ((juce::int64) 0, (juce::int64) bins.size() - 1, first / samplesPerBin);
    // Starting the limit at `from` makes a reversed request yield one bin.
    const auto to = (size_t) juce::jlimit ((juce::int64) from, (juce::int64) bins.size() - 1, last / samplesPerBin);

    auto range = bins[from];
    for (auto bin = from + 1; bin <= to; ++bin)
        range = range.getUnionWith (bins[bin]);
    return range;
}

float WaveformOverview::peak() const
{
    // Keeps the result above zero for silence or no bins.
    float largest = 1.0e-6f;
    for (const auto& range : bins)
        largest = juce::jmax (largest, std::abs (range.getStart()), std::abs (range.getEnd()));
    return largest;
}
} // namespace fretlark::render
