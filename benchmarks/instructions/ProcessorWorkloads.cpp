/*
 * Describes workloads that push plucked strings through the whole plugin processor, and through a
 * plain sample loop as the baseline, in blocks of one fixed size. Each prepare function makes the
 * phrase and a ready processor or engine, and reports how many samples fit in whole blocks. The
 * closure it returns walks those blocks and counts the events that come out. JUCE is initialised
 * in main before the runner starts, as the processors are only created once a workload is
 * prepared.
 */
#include "BenchmarkSupport.h"
#include "InstructionWorkload.h"
#include "PlainSampleLoop.h"
#include "PluginProcessor.h"

#include <memory>

namespace
{

using fretlark::benchmarks::InstructionWorkload;
// Both kinds of workload use this size, so their figures compare block for block: 128 samples last
// about 2.7 ms at 48 kHz.
constexpr int blockSize = 128;

// The real processor in guitar mode with MIDI output on, in 128-sample stereo
// blocks of plucked strings that stop, as the processor benchmark plays them;
// recording a take, it also captures the guitar for the transcribed export
// (only the audio thread's part is counted: the analysis has its own thread).
InstructionWorkload processBlockInGuitarMode (const char* name, double rate, bool recording = false)
{
    return { name,
             [=] (long& inputSamples) -> std::function<void()>
             {
                 const auto phrase =
                     std::make_shared<std::vector<float>> (fretlark::benchmarks::pluckedPhrase (rate, 0.4, 0.1));
                 const auto processor = std::make_shared<QuillonProcessor>();
                 processor->setRateAndBufferSizeDetails (rate, blockSize);
                 processor->prepareToPlay (rate, blockSize);
                 processor->set (QuillonProcessor::record, recording ? 1.0f : 0.0f);
                 // Division rounds down, so a tail shorter than a block is neither played nor
                 // counted in inputSamples. At 48 kHz 192000 samples make exactly 1500 blocks; at
                 // 44.1 kHz 176400 would make 1378 and leave 16 samples out.
                 const auto blocks = phrase->size() / (size_t) blockSize;
                 inputSamples = (long) (blocks * (size_t) blockSize);

                 return [phrase, processor, blocks]
                 {
                     // Made once per run and reused for each block, inside the counted work.
                     juce::AudioBuffer<float> buffer (2, blockSize);
                     juce::MidiBuffer midi;
                     int events = 0;

                     for (size_t block = 0; block < blocks; ++block)
                     {
                         // The processor works in place, so the buffer holds its output after a
                         // call and both channels need the guitar signal again.
                         for (int channel = 0; channel < 2; ++channel)
                             buffer.copyFrom (channel, 0, phrase->data() + block * (size_t) blockSize, blockSize);
                         // The same buffer carries MIDI in and out. Left uncleared, one block's
                         // output would be the next one's input and could be counted again.
                         midi.clear();
                         processor->processBlock (buffer, midi);
                         events += midi.getNumEvents();
                     }

                     benchmark::DoNotOptimize (events);
                 };
             } };
}

// Baseline: processBlock's sample loop as first written, over the plain
// engine (whose tracker takes the plain difference function), on the same
// blocks.
InstructionWorkload plainSampleLoopInGuitarMode (const char* name, double rate)
{
    return { name,
             [=] (long& inputSamples) -> std::function<void()>
             {
                 const auto phrase =
                     std::make_shared<std::vector<float>> (fretlark::benchmarks::pluckedPhrase (rate, 0.4, 0.1));
                 const auto engine = std::make_shared<quillon::plain::Engine>();
                 engine->prepare (rate);
                 const auto blocks = phrase->size() / (size_t) blockSize;
                 // Same rounding as for the processor, so at equal rates both are divided by the
                 // same number of samples.
                 inputSamples = (long) (blocks * (size_t) blockSize);

                 return [phrase, engine, blocks]
                 {
                     const quillon::Engine::Controls controls;
                     // One block of output per channel, reused from block to block; the input is
                     // read straight from the phrase.
                     std::vector<float> left (blockSize), right (blockSize);
                     int events = 0;

                     for (size_t block = 0; block < blocks; ++block)
                         quillon::plain::processBlock (*engine,
                                                       controls,
                                                       phrase->data() + block * (size_t) blockSize,
                                                       left.data(),
                                                       right.data(),
                                                       blockSize,
                                                       [&events] (const quillon::Engine::Event&, int) { ++events; });

                     benchmark::DoNotOptimize (events);
                 };
             } };
}

} // namespace

int main (int argc, char** argv)
{
    // Outlives every processor the workloads make.
    const juce::ScopedJuceInitialiser_GUI framework;

    // The recording workload differs from the first only in its record parameter, so the gap
    // between the two is the cost of capturing.
    return fretlark::benchmarks::runInstructionWorkloads (
        argc,
        argv,
        { processBlockInGuitarMode ("processBlockInGuitarModeAt48k", 48000.0),
          processBlockInGuitarMode ("processBlockRecordingAt48k", 48000.0, true),
          plainSampleLoopInGuitarMode ("plainSampleLoopInGuitarModeAt48k", 48000.0),
          processBlockInGuitarMode ("processBlockInGuitarModeAt96k", 96000.0),
          plainSampleLoopInGuitarMode ("plainSampleLoopInGuitarModeAt96k", 96000.0) });
}
