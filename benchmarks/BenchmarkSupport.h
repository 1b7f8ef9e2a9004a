#pragma once

// Shared by the benchmarks: a plucked test phrase and the per-sample figures.

#include "RingingString.h"
#include "fretlark/engine/Engine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <iterator>
#include <type_traits>
#include <vector>

namespace fretlark::benchmarks
{

// Our string model across the guitar's range, each string ringing for
// noteSeconds and followed by gapSeconds of silence.
inline std::vector<float> pluckedPhrase (double sampleRate, double noteSeconds, double gapSeconds)
{
    std::vector<float> samples;
    uint32_t seed = 3;

    for (const double hz : { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 440.0, 659.26 })
    {
        fretlark::test::RingingString string (hz, 0.5f, sampleRate, 0.996f, seed++);

        for (size_t n = 0; n < (size_t) (noteSeconds * sampleRate); ++n)
            samples.push_back (string.next());

        samples.resize (samples.size() + (size_t) (gapSeconds * sampleRate), 0.0f);
    }

    return samples;
}

inline double cpuSeconds()
{
    return (double) std::clock() / CLOCKS_PER_SEC;
}

// Plain numbers measured over the whole run, so that they print without the
// units that the library's rate counters would add.
inline void reportPerInputSample (benchmark::State& state, double inputSamples, double sampleRate, double seconds)
{
    state.counters["ns_per_sample"] = 1.0e9 * seconds / inputSamples;
    state.counters["realtime_factor"] = inputSamples / sampleRate / seconds;
}

// What block processing does when it takes a snapshot: the configuration
// check, MIDI output off and, for the engine, the synth voice's settings. The
// plain engine, the baseline, does all of it on every sample instead.
template <typename AnyEngine, typename Sink>
void takeSnapshot (AnyEngine& engine, const quillon::Engine::Controls& controls, Sink& sink)
{
    engine.checkConfiguration (controls, sink);
    engine.midiOutputOff (controls, sink);

    if constexpr (std::is_same_v<AnyEngine, quillon::Engine>)
        engine.configureVoice (controls);
}

// One sample as block processing runs it: the note engine's steps, the synth
// voice and the published status.
template <typename AnyEngine, typename Sink>
float runSample (AnyEngine& engine, const quillon::Engine::Controls& controls, float x, Sink& sink)
{
    constexpr bool plain = ! std::is_same_v<AnyEngine, quillon::Engine>;

    if constexpr (plain)
    {
        engine.checkConfiguration (controls, sink);
        engine.midiOutputOff (controls, sink);
    }

    engine.processSample (controls, x, sink);
    float synth;
    if constexpr (plain)
        synth = engine.synthSample (controls);
    else
        synth = engine.synthSample();
    engine.publish();
    return synth;
}

// MIDI-input mode: a key goes down every 250 ms and up 200 ms later over eight
// keys, with the guitar input silent. Returns the sum of the synth's samples.
constexpr double keyPhraseSeconds = 2.0;

template <typename AnyEngine, typename Sink>
float playMidiKeys (AnyEngine& engine, const quillon::Engine::Controls& controls, Sink& sink)
{
    constexpr int notes[] { 40, 45, 50, 55, 59, 64, 69, 76 };
    const auto keyPeriod = (int) (0.25 * engine.sampleRate);
    const auto keyLength = (int) (0.2 * engine.sampleRate);
    float output = 0.0f;

    for (const int note : notes)
    {
        engine.pressKey (controls, note, 100, sink);

        for (int n = 0; n < keyLength; ++n)
            output += runSample (engine, controls, 0.0f, sink);

        engine.releaseKey (controls, note, sink);

        for (int n = keyLength; n < keyPeriod; ++n)
            output += runSample (engine, controls, 0.0f, sink);
    }

    return output;
}

} // namespace fretlark::benchmarks
