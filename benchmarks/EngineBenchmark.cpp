#include "BenchmarkSupport.h"
#include "PlainEngine.h"
#include "fretlark/engine/Engine.h"

namespace
{

using fretlark::benchmarks::cpuSeconds;
using fretlark::benchmarks::reportPerInputSample;
using fretlark::benchmarks::runSample;
using quillon::Engine;

constexpr double sampleRate = 48000.0;

// The engine at 48 kHz with its first snapshot taken, or the plain one, the
// baseline: the per-sample path as first written, the tracker's plain
// difference function included.
template <typename AnyEngine>
void prepare (AnyEngine& engine, const Engine::Controls& controls)
{
    engine.prepare (sampleRate);
    auto ignore = [] (const Engine::Event&) {};
    fretlark::benchmarks::takeSnapshot (engine, controls, ignore);
}

// Guitar mode: the tracker, the note decision and the synth on plucked strings
// that stop, so notes start, follow and end.
template <typename AnyEngine>
void engineInGuitarMode (benchmark::State& state)
{
    static const auto phrase = fretlark::benchmarks::pluckedPhrase (sampleRate, 0.4, 0.1);
    AnyEngine engine;
    const Engine::Controls controls;
    prepare (engine, controls);
    int events = 0;
    auto sink = [&events] (const Engine::Event&) { ++events; };
    float output = 0.0f;
    const double start = cpuSeconds();

    for (auto _ : state)
        for (const float x : phrase)
            output += runSample (engine, controls, x, sink);

    benchmark::DoNotOptimize (output);
    state.counters["events"] = benchmark::Counter ((double) events, benchmark::Counter::kAvgIterations);
    reportPerInputSample (
        state, (double) state.iterations() * (double) phrase.size(), sampleRate, cpuSeconds() - start);
}

// MIDI-input mode: the note engine and the synth voice without the tracker.
template <typename AnyEngine>
void engineInMidiInputMode (benchmark::State& state)
{
    AnyEngine engine;
    Engine::Controls controls;
    controls.source = 1;
    prepare (engine, controls);
    int events = 0;
    auto sink = [&events] (const Engine::Event&) { ++events; };
    float output = 0.0f;
    const double start = cpuSeconds();

    for (auto _ : state)
        output += fretlark::benchmarks::playMidiKeys (engine, controls, sink);

    benchmark::DoNotOptimize (output);
    state.counters["events"] = benchmark::Counter ((double) events, benchmark::Counter::kAvgIterations);
    reportPerInputSample (state,
                          (double) state.iterations() * fretlark::benchmarks::keyPhraseSeconds * sampleRate,
                          sampleRate,
                          cpuSeconds() - start);
}

BENCHMARK (engineInGuitarMode<Engine>)->Name ("engineInGuitarMode");
BENCHMARK (engineInGuitarMode<quillon::plain::Engine>)->Name ("engineInGuitarModePlain");
BENCHMARK (engineInMidiInputMode<Engine>)->Name ("engineInMidiInputMode");
BENCHMARK (engineInMidiInputMode<quillon::plain::Engine>)->Name ("engineInMidiInputModePlain");

} // namespace
