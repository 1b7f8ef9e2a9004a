#pragma once

// processBlock's per-sample loop as first written, over the plain engine, for
// a mono guitar with no incoming MIDI, no requests and one snapshot: the
// reference of the processor's fast path and the processor benchmarks'
// baseline.

#include "PlainEngine.h"

#include <algorithm>
#include <cmath>

namespace quillon::plain
{

// Runs one block: input in, left and right out; emit (event, offset) receives
// every generated event.
template <typename Emit>
void processBlock (Engine& engine,
                   const Engine::Controls& s,
                   const float* input,
                   float* left,
                   float* right,
                   int numSamples,
                   Emit&& emit)
{
    const auto limitedOutput = [] (float sample)
    { return std::isfinite (sample) ? std::clamp (sample, -1.0f, 1.0f) : 0.0f; };

    engine.checkConfiguration (s, [&] (const Engine::Event& e) { emit (e, 0); });

    for (int n = 0; n < numSamples; ++n)
    {
        const auto guitar = input[n];
        const auto gained = guitar * s.inputGain;

        auto sink = [&emit, n] (const Engine::Event& e) { emit (e, n); };
        engine.checkConfiguration (s, sink);
        engine.midiOutputOff (s, sink);
        engine.processSample (s, std::isfinite (guitar) ? std::clamp (gained, -4.0f, 4.0f) : 0.0f, sink);

        const auto synth = engine.synthSample (s);
        engine.publish();

        const auto m = s.mix;
        left[n] = limitedOutput (s.outputGain * (guitar * (1.0f - m) + synth * m));
        right[n] = limitedOutput (s.outputGain * (guitar * (1.0f - m) + synth * m));
    }
}

} // namespace quillon::plain
