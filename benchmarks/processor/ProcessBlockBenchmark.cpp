#include "BenchmarkSupport.h"
#include "PluginProcessor.h"

#include <memory>

namespace
{
using fretlark::benchmarks::cpuSeconds;
using fretlark::benchmarks::reportPerInputSample;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const std::vector<float>& phrase()
{
    static const auto samples = fretlark::benchmarks::pluckedPhrase (sampleRate, 0.4, 0.1);
    return samples;
}

// The real processor in guitar mode with MIDI output on: 512-sample stereo
// blocks of plucked strings, as a host delivers them.
void processBlockInGuitarMode (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<QuillonProcessor>();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    const auto& samples = phrase();
    const auto blocks = samples.size() / blockSize;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    long events = 0;
    const double start = cpuSeconds();

    for (auto _ : state)
        for (size_t block = 0; block < blocks; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, samples.data() + block * blockSize, blockSize);
            midi.clear();
            processor->processBlock (buffer, midi);
            events += midi.getNumEvents();
        }

    state.counters["events"] = benchmark::Counter ((double) events, benchmark::Counter::kAvgIterations);
    reportPerInputSample (state, (double) state.iterations() * (double) (blocks * blockSize), sampleRate, cpuSeconds() - start);
}

// Baseline: the engine's per-sample work alone on the same signal, without the
// processor around it.
void engineStepsAlone (benchmark::State& state)
{
    quillon::Engine engine;
    engine.prepare (sampleRate);
    const quillon::Engine::Controls controls;
    long events = 0;
    auto sink = [&events] (const quillon::Engine::Event&) { ++events; };
    const auto& samples = phrase();
    const auto length = (samples.size() / blockSize) * blockSize;
    float output = 0.0f;
    const double start = cpuSeconds();

    for (auto _ : state)
        for (size_t n = 0; n < length; ++n)
            output += fretlark::benchmarks::runSample (engine, controls, samples[n], sink);

    benchmark::DoNotOptimize (output);
    state.counters["events"] = benchmark::Counter ((double) events, benchmark::Counter::kAvgIterations);
    reportPerInputSample (state, (double) state.iterations() * (double) length, sampleRate, cpuSeconds() - start);
}

BENCHMARK (processBlockInGuitarMode);
BENCHMARK (engineStepsAlone);

} // namespace
