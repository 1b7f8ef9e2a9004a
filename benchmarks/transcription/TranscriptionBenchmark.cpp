/*
 * Times the transcription code at two scales: one difference function over a fixed span, by
 * FftDifference and by a direct double loop, and a synthetic minute of plucks end to end, by
 * Transcriber and by FeatureAnalyser with findModelNotes. Each benchmark builds its input before
 * its timing loop, so that cost is not counted. Both sides of a pair read the same input, which
 * makes their times comparable. The end-to-end pair also reports how many notes it found, so a
 * change in speed can be read beside a change in result.
 */
#include "Phrase.h"
#include "fretlark/transcription/FftDifference.h"
#include "fretlark/transcription/FftDifference.h"
#include "fretlark/transcription/ModelNotes.h"
#include "fretlark/transcription/Transcriber.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
using namespace fretlark;

// One analysis's difference function at 12 kHz over the default note range,
// by transform and by the plain double loop it replaces.
constexpr int window = 240, maxLag = 309;

// Two sines, the second at three times the frequency of the first, which repeats about every 110
// samples (2 pi / 0.057), well inside maxLag. The span needs window + maxLag = 549 samples because
// the last comparison reads index 239 + 309 = 548.
std::vector<float> analysisSpan()
{
    std::vector<float> samples (window + maxLag);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) (0.6 * std::sin (0.057 * (double) i) + 0.3 * std::sin (0.171 * (double) i));
    return samples;
}

void differenceByTransform (benchmark::State& state)
{
    const auto samples = analysisSpan();
    transcription::FftDifference function (window, maxLag);
    std::vector<float> difference (maxLag + 1);
    for (auto _ : state)
    {
        // Makes the compiler treat the result as used and written to memory; otherwise it could
        // drop work whose output nobody reads.
        benchmark::DoNotOptimize (function.compute (samples.data(), difference.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (differenceByTransform);

void differenceByDirectLoopBaseline (benchmark::State& state)
{
    const auto samples = analysisSpan();
    // Slot 0 keeps its initial zero, since the lags below start at 1.
    std::vector<float> difference (maxLag + 1);
    for (auto _ : state)
    {
        for (int tau = 1; tau <= maxLag; ++tau)
        {
            double sum = 0.0;
            for (int j = 0; j < window; ++j)
            {
                const float step = samples[(size_t) j] - samples[(size_t) (j + tau)];
                sum += (double) step * step;
            }
            difference[(size_t) tau] = (float) sum;
        }
        benchmark::DoNotOptimize (difference.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (differenceByDirectLoopBaseline);

// A minute of single notes over the strings, transcribed in 512-sample blocks;
// "realTime" is seconds of audio per second of one core.
juce::AudioBuffer<float> minuteOfPlucks (double sampleRate)
{
    pluck::Phrase phrase;
    const int notes[] { 40, 45, 50, 55, 59, 64, 67, 72, 76, 52, 57, 62 };
    // 240 plucks a quarter of a second apart fill the 60 seconds.
    for (int i = 0; i < 240; ++i)
    {
        pluck::Pluck pluck;
        pluck.start = i * 0.25;
        pluck.note = notes[i % 12];
        pluck.rings = 0.22;
        // (i * 7) % 5 runs 0, 2, 4, 1, 3, giving strengths 0.5, 0.7, 0.9, 0.6, 0.8. Against twelve
        // notes, the pairing of note and strength repeats after 60 plucks.
        pluck.strength = 0.5f + 0.4f * (float) ((i * 7) % 5) / 4.0f;
        phrase.plucks.push_back (pluck);
    }
    return pluck::playPhrase (phrase, sampleRate);
}

void transcribeAMinuteOfPlucks (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    const auto audio = minuteOfPlucks (sampleRate);
    size_t notes = 0;
    for (auto _ : state)
    {
        // Built inside the timed loop, so each iteration starts afresh and its setup is part of
        // the measured time.
        transcription::Transcriber transcriber (sampleRate, {});
        for (int start = 0; start < audio.getNumSamples(); start += 512)
            transcriber.push (audio.getReadPointer (0, start), std::min (512, audio.getNumSamples() - start));
        notes = transcriber.finish().size();
    }
    const double seconds = audio.getNumSamples() / sampleRate;
    // kIsRate divides by the elapsed time: ten iterations of 60 seconds in 2 seconds of processor
    // time show as 300.
    state.counters["realTime"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["notes"] = (double) notes;
}
BENCHMARK (transcribeAMinuteOfPlucks)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);

// The same minute through the note model: the same features, its odds for
// every candidate note and frame decoded over the take.
void transcribeAMinuteOfPlucksWithTheNoteModel (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    const auto audio = minuteOfPlucks (sampleRate);
    const transcription::Settings settings;
    size_t notes = 0;
    for (auto _ : state)
    {
        transcription::FeatureAnalyser analyser (sampleRate, settings.lowestNote, settings.highestNote, true);
        for (int start = 0; start < audio.getNumSamples(); start += 512)
            analyser.push (audio.getReadPointer (0, start), std::min (512, audio.getNumSamples() - start));
        notes = transcription::findModelNotes (analyser.take(), settings, transcription::NoteModel::builtIn(),
                                               transcription::DecodingCosts::builtIn())
                    .size();
    }
    const double seconds = audio.getNumSamples() / sampleRate;
    state.counters["realTime"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["notes"] = (double) notes;
}
BENCHMARK (transcribeAMinuteOfPlucksWithTheNoteModel)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
} // namespace
