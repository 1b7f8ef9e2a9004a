#include "BenchmarkSupport.h"
#include "PlainSampleLoop.h"
#include "PluginProcessor.h"

#include <map>
#include <memory>

namespace
{
using fretlark::benchmarks::cpuSeconds;
using fretlark::benchmarks::reportPerInputSample;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The plucked phrase at each rate, made once.
const std::vector<float>& phraseAt (double rate)
{
    static std::map<double, std::vector<float>> phrases;
    auto& samples = phrases[rate];
    if (samples.empty())
        samples = fretlark::benchmarks::pluckedPhrase (rate, 0.4, 0.1);
    return samples;
}

const std::vector<float>& phrase() { return phraseAt (sampleRate); }

// The real processor in guitar mode with MIDI output on: stereo blocks of
// plucked strings, as a host delivers them, at the rate in Hz and the block
// size given as the two arguments.
void processBlockInGuitarMode (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto size = (int) state.range (1);
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<QuillonProcessor>();
    processor->setRateAndBufferSizeDetails (rate, size);
    processor->prepareToPlay (rate, size);

    const auto& samples = phraseAt (rate);
    const auto blocks = samples.size() / (size_t) size;
    juce::AudioBuffer<float> buffer (2, size);
    juce::MidiBuffer midi;
    long events = 0;
    const double start = cpuSeconds();

    for (auto _ : state)
        for (size_t block = 0; block < blocks; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, samples.data() + block * (size_t) size, size);
            midi.clear();
            processor->processBlock (buffer, midi);
            events += midi.getNumEvents();
        }

    state.counters["events"] = benchmark::Counter ((double) events, benchmark::Counter::kAvgIterations);
    state.counters["processor_bytes"] = (double) sizeof (QuillonProcessor);
    reportPerInputSample (
        state, (double) state.iterations() * (double) (blocks * (size_t) size), rate, cpuSeconds() - start);
}

// The real processor in MIDI-input mode at 48 kHz in blocks of the given
// size: a key goes down every 250 ms and up 200 ms later over eight keys, as
// the engine's MIDI-input benchmark plays them, with the guitar input silent.
// Its plain baseline is that benchmark's engineInMidiInputModePlain: the
// plain sample loop here takes no incoming MIDI.
void processBlockInMidiInputMode (benchmark::State& state)
{
    const auto size = (int) state.range (0);
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<QuillonProcessor>();
    processor->setRateAndBufferSizeDetails (sampleRate, size);
    processor->prepareToPlay (sampleRate, size);
    processor->set (QuillonProcessor::source, 1.0f);

    constexpr int notes[]{ 40, 45, 50, 55, 59, 64, 69, 76 };
    constexpr auto keyPeriod = (juce::int64) (0.25 * sampleRate);
    constexpr auto keyLength = (juce::int64) (0.2 * sampleRate);
    const auto blocks = (keyPeriod * (juce::int64) std::size (notes)) / size;
    juce::AudioBuffer<float> buffer (2, size);
    juce::MidiBuffer midi;
    long events = 0;
    const double start = cpuSeconds();

    for (auto _ : state)
        for (juce::int64 block = 0; block < blocks; ++block)
        {
            buffer.clear();
            midi.clear();

            for (juce::int64 n = block * size; n < (block + 1) * size; ++n)
            {
                const int note = notes[(size_t) (n / keyPeriod) % std::size (notes)];
                if (n % keyPeriod == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), (int) (n - block * size));
                else if (n % keyPeriod == keyLength)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), (int) (n - block * size));
            }

            processor->processBlock (buffer, midi);
            events += midi.getNumEvents();
        }

    state.counters["events"] = benchmark::Counter ((double) events, benchmark::Counter::kAvgIterations);
    reportPerInputSample (
        state, (double) state.iterations() * (double) (blocks * size), sampleRate, cpuSeconds() - start);
}

// Baseline: processBlock's sample loop as first written, over the plain
// engine (whose tracker takes the plain difference function), on the same
// blocks (mono in, two channels out).
void plainSampleLoopInGuitarMode (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto size = (int) state.range (1);
    quillon::plain::Engine engine;
    engine.prepare (rate);
    const quillon::Engine::Controls controls;

    const auto& samples = phraseAt (rate);
    const auto blocks = samples.size() / (size_t) size;
    std::vector<float> left ((size_t) size), right ((size_t) size);
    long events = 0;
    const double start = cpuSeconds();

    for (auto _ : state)
        for (size_t block = 0; block < blocks; ++block)
            quillon::plain::processBlock (engine,
                                          controls,
                                          samples.data() + block * (size_t) size,
                                          left.data(),
                                          right.data(),
                                          size,
                                          [&events] (const quillon::Engine::Event&, int) { ++events; });

    benchmark::DoNotOptimize (left.data());
    state.counters["events"] = benchmark::Counter ((double) events, benchmark::Counter::kAvgIterations);
    reportPerInputSample (
        state, (double) state.iterations() * (double) (blocks * (size_t) size), rate, cpuSeconds() - start);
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
    fretlark::benchmarks::takeSnapshot (engine, controls, sink);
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

BENCHMARK (processBlockInGuitarMode)
    ->ArgNames ({ "rate", "block" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 32, 128, 512, 2048 } });
BENCHMARK (processBlockInMidiInputMode)->ArgName ("block")->Arg (128);
BENCHMARK (plainSampleLoopInGuitarMode)
    ->ArgNames ({ "rate", "block" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 32, 128, 512, 2048 } });
BENCHMARK (engineStepsAlone);

} // namespace
