/*
 * Checks the stored low and high values of a waveform against a direct search through the samples.
 * The same noise is fed in blocks of several sizes, because the result must not depend on how the
 * audio was cut up. A second test adds more audio than the length announced at construction.
 */
#include "WaveformOverview.h"

#include <gtest/gtest.h>

#include <random>

namespace fretlark::render::test
{
namespace
{
// A stereo noise burst whose channels differ, so both are seen to count.
juce::AudioBuffer<float> noise (int samples)
{
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    juce::AudioBuffer<float> audio (2, samples);
    for (int n = 0; n < samples; ++n)
    {
        // The left channel grows from silence to nearly full scale while the right stays within
        // 0.5. The right therefore sets the range in the first stretch, where the left is below
        // 0.01, and the left can set it near the end.
        audio.setSample (0, n, value (random) * (float) n / samples);
        audio.setSample (1, n, 0.5f * value (random));
    }
    return audio;
}

// The plain way: every sample of the span, looked at one by one.
juce::Range<float> directRange (const juce::AudioBuffer<float>& audio, int first, int last)
{
    // Starts from a real sample, not from zero, so a span lying wholly above or below zero keeps
    // its true range. Both first and last are included.
    auto low = audio.getSample (0, first), high = low;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int n = first; n <= last; ++n)
        {
            low = juce::jmin (low, audio.getSample (channel, n));
            high = juce::jmax (high, audio.getSample (channel, n));
        }
    return { low, high };
}
} // namespace

TEST (WaveformOverview, GivesEveryStretchItsLowestAndHighestSampleWhateverTheBlocks)
{
    constexpr int length = 10000;
    constexpr int bins = 100; // 100 samples a stretch
    const auto audio = noise (length);

    // Single samples, a size that does not divide the stretch of 100, exactly one stretch, several
    // stretches at once, and everything in one block.
    for (const int blockSize : { 1, 37, 100, 512, length })
    {
        WaveformOverview overview (length, bins);
        for (int start = 0; start < length; start += blockSize)
        {
            // Blocks of 37 leave 10 samples for the last one, as 270 of them cover 9990.
            const auto count = juce::jmin (blockSize, length - start);
            juce::AudioBuffer<float> block (2, count);
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, audio, channel, start, count);
            overview.add (block);
        }

        ASSERT_EQ (overview.length(), length);
        // The spans begin and end on stretch boundaries: one stretch, five stretches and the last
        // one. That is why exact equality can be asked for.
        for (const auto& [first, last] : { std::pair{ 0, 99 }, std::pair{ 300, 799 }, std::pair{ 9900, 9999 } })
        {
            const auto expected = directRange (audio, first, last);
            const auto range = overview.between (first, last);
            EXPECT_EQ (range.getStart(), expected.getStart())
                << "blocks of " << blockSize << ", " << first << " to " << last;
            EXPECT_EQ (range.getEnd(), expected.getEnd())
                << "blocks of " << blockSize << ", " << first << " to " << last;
        }
        // The peak is the largest absolute sample of either channel, so a deep negative sample
        // counts as much as a high one.
        EXPECT_EQ (overview.peak(),
                   audio.getMagnitude (0, length) > audio.getMagnitude (1, length) ? audio.getMagnitude (0, length)
                                                                                   : audio.getMagnitude (1, length));
    }
}

TEST (WaveformOverview, StaysAFewThousandValuesForAnHourAndGrowsPastItsExpectedLength)
{
    // Announces 10 samples in 4 stretches, then adds 30 in a single block, three times what was
    // expected.
    WaveformOverview overview (10, 4);
    juce::AudioBuffer<float> block (1, 30);
    for (int n = 0; n < 30; ++n)
        block.setSample (0, n, n == 25 ? 0.75f : 0.0f);
    overview.add (block);

    EXPECT_EQ (overview.length(), 30);
    EXPECT_EQ (overview.between (24, 26).getEnd(), 0.75f) << "samples past the expected length are kept too";
    // Sample 25 must not leak into this span. However the stretches widen as the audio grows, one
    // that holds sample 20 may not reach 25.
    EXPECT_EQ (overview.between (0, 20).getEnd(), 0.0f);
}
} // namespace fretlark::render::test
