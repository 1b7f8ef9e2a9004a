#include "BenchmarkSupport.h"
#include "Engine.h"

#include <iterator>

namespace
{

using quillon::Engine;
using fretlark::benchmarks::cpuSeconds;
using fretlark::benchmarks::reportPerInputSample;
using fretlark::benchmarks::runSample;

constexpr double sampleRate = 48000.0;

// Guitar mode: the tracker, the note decision and the synth on plucked strings
// that stop, so notes start, follow and end.
void engineInGuitarMode (benchmark::State& state)
{
    static const auto phrase = fretlark::benchmarks::pluckedPhrase (sampleRate, 0.4, 0.1);
    Engine engine;
    engine.prepare (sampleRate);
    engine.configureVoice (Engine::Controls {});
    const Engine::Controls controls;
    int events = 0;
    auto sink = [&events] (const Engine::Event&) { ++events; };
    float output = 0.0f;
    const double start = cpuSeconds();

    for (auto _ : state)
        for (const float x : phrase)
            output += runSample (engine, controls, x, sink);

    benchmark::DoNotOptimize (output);
    state.counters["events"] = benchmark::Counter ((double) events, benchmark::Counter::kAvgIterations);
    reportPerInputSample (state, (double) state.iterations() * (double) phrase.size(), sampleRate, cpuSeconds() - start);
}

// MIDI-input mode: a key goes down every 250 ms and up 200 ms later; the
// guitar input is silent.
void engineInMidiInputMode (benchmark::State& state)
{
    constexpr int notes[] { 40, 45, 50, 55, 59, 64, 69, 76 };
    constexpr auto keyPeriod = (size_t) (0.25 * sampleRate);
    constexpr auto keyLength = (size_t) (0.2 * sampleRate);
    constexpr size_t phraseLength = keyPeriod * std::size (notes);

    Engine engine;
    engine.prepare (sampleRate);
    engine.configureVoice (Engine::Controls {});
    Engine::Controls controls;
    controls.source = 1;
    int events = 0;
    auto sink = [&events] (const Engine::Event&) { ++events; };
    float output = 0.0f;
    const double start = cpuSeconds();

    for (auto _ : state)
        for (size_t n = 0; n < phraseLength; ++n)
        {
            const int note = notes[n / keyPeriod];

            if (n % keyPeriod == 0)
                engine.pressKey (controls, note, 100, sink);
            else if (n % keyPeriod == keyLength)
                engine.releaseKey (controls, note, sink);

            output += runSample (engine, controls, 0.0f, sink);
        }

    benchmark::DoNotOptimize (output);
    state.counters["events"] = benchmark::Counter ((double) events, benchmark::Counter::kAvgIterations);
    reportPerInputSample (state, (double) state.iterations() * (double) phraseLength, sampleRate, cpuSeconds() - start);
}

BENCHMARK (engineInGuitarMode);
BENCHMARK (engineInMidiInputMode);

} // namespace
