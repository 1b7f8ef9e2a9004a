#include "BenchmarkSupport.h"
#include "TakeCapture.h"

#include <benchmark/benchmark.h>

namespace
{
using fretlark::benchmarks::cpuSeconds;

constexpr int blockSize = 512;
constexpr double takeMinutes = 21.0;

// The plucked phrase, looped for as long as the take runs.
struct LoopedPhrase
{
    explicit LoopedPhrase (double rate) : samples (fretlark::benchmarks::pluckedPhrase (rate, 0.4, 0.1)) {}

    float operator() (int64_t sample) const { return samples[(size_t) (sample % (int64_t) samples.size())]; }

    std::vector<float> samples;
};

// A 21-minute take through the capture at the rate given, as the audio
// thread writes it and the analysis takes it (here on this thread, every
// second of audio, besides its own thread), then its transcribed notes.
// Prints the recorded time held, the memory held and how fast the analysis
// and the note finding go against real time; process CPU time, both threads.
void takeCaptureOfALongTake (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const LoopedPhrase phrase (rate);
    const auto samples = (int64_t) (takeMinutes * 60.0 * rate);

    for (auto _ : state)
    {
        TakeCapture capture;
        capture.prepare (rate);

        const auto start = cpuSeconds();
        double clock = 0.0;
        for (int64_t done = 0; done < samples; done += blockSize)
        {
            if (capture.beginBlock (true, clock, blockSize, 28, 88))
            {
                for (int n = 0; n < blockSize; ++n)
                    capture.write (phrase (done + n));
                capture.endBlock();
            }
            clock += blockSize / rate;
            if (done % (int64_t) rate < blockSize)
                capture.analyseWaiting();
        }
        capture.analyseWaiting();
        const auto analysed = cpuSeconds();

        const auto transcription = capture.transcribe ({}, {});
        const auto found = cpuSeconds();

        size_t notes = 0;
        for (const auto& stretch : transcription.stretches)
            notes += stretch.notes.size();
        state.counters["captured_minutes"] = transcription.capturedSeconds / 60.0;
        state.counters["reserved_megabytes"] = (double) capture.reservedBytes() / 1.0e6;
        state.counters["analysis_realtime_factor"] = clock / (analysed - start);
        state.counters["notes_realtime_factor"] = clock / (found - analysed);
        state.counters["notes"] = (double) notes;
    }
}

// Baseline: the same audio streamed through the renderer's transcription at
// once, without a capture between.
void transcriberOfTheSameTake (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const LoopedPhrase phrase (rate);
    const auto samples = (int64_t) (takeMinutes * 60.0 * rate);
    std::vector<float> block (blockSize);

    for (auto _ : state)
    {
        const auto start = cpuSeconds();
        fretlark::transcription::Transcriber transcriber (rate, {});
        for (int64_t done = 0; done < samples; done += blockSize)
        {
            for (int n = 0; n < blockSize; ++n)
                block[(size_t) n] = phrase (done + n);
            transcriber.push (block.data(), blockSize);
        }
        const auto notes = transcriber.finish();
        state.counters["realtime_factor"] = (double) samples / rate / (cpuSeconds() - start);
        state.counters["notes"] = (double) notes.size();
    }
}
} // namespace

BENCHMARK (takeCaptureOfALongTake)->Arg (44100)->Arg (48000)->Arg (96000)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (transcriberOfTheSameTake)->Arg (48000)->Iterations (1)->Unit (benchmark::kSecond);
