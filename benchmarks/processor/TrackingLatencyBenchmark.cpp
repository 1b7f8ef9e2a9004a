#include "BenchmarkSupport.h"
#include "PluginProcessor.h"

#include <memory>

// How long after the pluck the note-on comes, per string of a standard-tuned
// guitar and at the high E's 12th fret: the benchmark phrase's plucks, each
// after a rest, through the real processor at its defaults in 32-sample blocks.
// A figure, printed as counters; the timing of the loop itself means nothing.
namespace
{
constexpr double rate = 48000.0;
constexpr double noteSeconds = 0.5, gapSeconds = 0.3;
constexpr int blockSize = 32;
const char* const plucks[] { "E2", "A2", "D3", "G3", "B3", "E4", "A4", "E5 (high E, 12th fret)" };

void trackingLatency (benchmark::State& state)
{
    const auto pluck = (size_t) state.range (0);
    const auto samples = fretlark::benchmarks::pluckedPhrase (rate, noteSeconds, gapSeconds);
    const auto pluckStart = (long) pluck * (long) ((noteSeconds + gapSeconds) * rate);
    const auto pluckEnd = pluckStart + (long) (noteSeconds * rate);
    long noteOnSample = -1;
    int noteNumber = -1;

    for (auto _ : state)
    {
        juce::ScopedJuceInitialiser_GUI framework;
        auto processor = std::make_unique<QuillonProcessor>();
        processor->prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (long start = 0; start + blockSize <= pluckEnd && noteOnSample < 0; start += blockSize)
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, samples.data() + start, blockSize);
            midi.clear();
            processor->processBlock (buffer, midi);

            for (const auto metadata : midi)
                if (const auto message = metadata.getMessage(); message.isNoteOn() && start >= pluckStart && noteOnSample < 0)
                {
                    noteOnSample = start + metadata.samplePosition;
                    noteNumber = message.getNoteNumber();
                }
        }
    }

    state.SetLabel (plucks[pluck]);
    state.counters["note"] = noteNumber;
    state.counters["latency_ms"] = noteOnSample >= 0 ? 1000.0 * (double) (noteOnSample - pluckStart) / rate : -1.0;
}

BENCHMARK (trackingLatency)->DenseRange (0, 7)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
