#include "BenchmarkSupport.h"
#include "PlainDifferenceFunction.h"
#include "fretlark/engine/PitchTracker.h"

namespace
{

using quillon::PitchTracker;
using fretlark::benchmarks::cpuSeconds;
using fretlark::benchmarks::reportPerInputSample;

constexpr double sampleRate = 48000.0;
constexpr int inputSamplesPerHop = 192; // 48 decimated samples at 48 kHz

const std::vector<float>& pluckedPhrase()
{
    // Half a second per string, no gaps: the tracker analyses all the time.
    static const auto phrase = fretlark::benchmarks::pluckedPhrase (sampleRate, 0.5, 0.0);
    return phrase;
}

// The whole tracker, sample by sample, as the engine feeds it, with the given
// difference function in place of its own when one is given.
void runTrackerOnPluckedStrings (benchmark::State& state, quillon::DifferenceFunction differences)
{
    const auto lowestNote = (int) state.range (0);
    const auto highestNote = (int) state.range (1);
    const auto& phrase = pluckedPhrase();
    PitchTracker tracker;
    tracker.prepare (sampleRate);
    tracker.differenceOverride = differences;
    int voiced = 0;
    const double start = cpuSeconds();

    for (auto _ : state)
        for (const float sample : phrase)
            voiced += tracker.process (sample, lowestNote, highestNote, 0.88f).voiced ? 1 : 0;

    benchmark::DoNotOptimize (voiced);
    reportPerInputSample (state, (double) state.iterations() * (double) phrase.size(), sampleRate, cpuSeconds() - start);
}

void pitchTrackerOnPluckedStrings (benchmark::State& state)
{
    runTrackerOnPluckedStrings (state, nullptr);
}

// Baseline: the same tracker with the plain direct sums as its difference
// function, as the tests' reference computes it.
void pitchTrackerPlainOnPluckedStrings (benchmark::State& state)
{
    runTrackerOnPluckedStrings (state, quillon::reference::plainDifferenceFunction);
}

// Baseline: only the normalised difference, as the plain scalar loop over the
// ring, once per hop over the same lags. The tracker including everything
// else should cost far less per input sample than this alone.
struct ScalarDifference
{
    void analyse (int longestLag)
    {
        const auto newest = [this] (int j) { return ring[(writeIndex - 1 - j) & (PitchTracker::ringSize - 1)]; };
        double runningSum = 0.0;
        normalisedDifference[0] = 1.0f;

        for (int lag = 1; lag <= longestLag; ++lag)
        {
            double difference = 0.0;

            for (int j = 0; j < PitchTracker::windowSize; ++j)
            {
                const float step = newest (j) - newest (j + lag);
                difference += step * step;
            }

            runningSum += difference;
            normalisedDifference[lag] = runningSum > 1.0e-20 ? (float) (difference * lag / runningSum) : 1.0f;
        }
    }

    float ring[PitchTracker::ringSize] {};
    float normalisedDifference[PitchTracker::maxLag + 1] {};
    int writeIndex = 0;
};

void scalarDifferenceBaseline (benchmark::State& state)
{
    const auto longestLag = (int) state.range (0);
    const auto& phrase = pluckedPhrase();
    constexpr int decimation = inputSamplesPerHop / PitchTracker::hopSize;
    ScalarDifference baseline;
    const double start = cpuSeconds();

    for (auto _ : state)
        for (size_t n = decimation - 1; n < phrase.size(); n += decimation)
        {
            baseline.ring[baseline.writeIndex] = phrase[n];
            baseline.writeIndex = (baseline.writeIndex + 1) & (PitchTracker::ringSize - 1);

            if (baseline.writeIndex % PitchTracker::hopSize == 0)
            {
                baseline.analyse (longestLag);
                benchmark::DoNotOptimize (baseline.normalisedDifference);
            }
        }

    reportPerInputSample (state, (double) state.iterations() * (double) phrase.size(), sampleRate, cpuSeconds() - start);
}

// Default range 28..88 reaches back 309 lags, the widest range 24..96 389.
BENCHMARK (pitchTrackerOnPluckedStrings)->ArgNames ({ "lowest", "highest" })->Args ({ 28, 88 })->Args ({ 24, 96 });
BENCHMARK (pitchTrackerPlainOnPluckedStrings)->ArgNames ({ "lowest", "highest" })->Args ({ 28, 88 })->Args ({ 24, 96 });
BENCHMARK (scalarDifferenceBaseline)->ArgName ("longestLag")->Arg (309)->Arg (389);

} // namespace
