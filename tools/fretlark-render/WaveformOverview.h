#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace fretlark::render
{
// The lowest and highest sample of every stretch of a waveform, over all its
// channels: what a picture needs of it, in a few thousand values whatever its
// length.
class WaveformOverview
{
public:
    // Sized for about `bins` stretches over the expected length; a longer
    // waveform gets more of them.
    explicit WaveformOverview (juce::int64 expectedSamples, int bins = 4096);

    void add (const juce::AudioBuffer<float>& block);

    // The range of the samples from first to last, both counted, as far as
    // the stretches tell it.
    juce::Range<float> between (juce::int64 first, juce::int64 last) const;

    juce::int64 length() const { return samples; }
    float peak() const; // the largest magnitude, at least a tiny value

private:
    juce::int64 samplesPerBin;
    juce::int64 samples = 0;
    std::vector<juce::Range<float>> bins;
};
} // namespace fretlark::render
