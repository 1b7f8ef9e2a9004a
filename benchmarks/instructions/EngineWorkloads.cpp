/*
 * Describes the tracker and engine workloads whose instructions get counted, each beside a
 * baseline built on the plain difference sums. A workload is a name and a prepare function;
 * prepare synthesises the input, readies the object under test and sets inputSamples, then returns
 * a closure that does nothing but process samples. What prepare builds is held through shared
 * pointers, so it lives on inside that closure. The main function hands the whole list to the
 * runner with the command line.
 */
#include "BenchmarkSupport.h"
#include "InstructionWorkload.h"
#include "PlainDifferenceFunction.h"
#include "PlainEngine.h"
#include "fretlark/engine/Engine.h"
#include "fretlark/engine/PitchTracker.h"

#include <memory>

namespace
{

using fretlark::benchmarks::InstructionWorkload;

// The tracker alone on two seconds of plucked strings, fed sample by sample
// as the engine feeds it, with its own difference function or, as the
// baseline, the plain direct sums.
InstructionWorkload pitchTrackerOnPluckedStrings (const char* name, double sampleRate, quillon::DifferenceFunction differences)
{
    return { name, [=] (long& inputSamples) -> std::function<void()>
             {
                 // Eight strings of 0.25 s without gaps make the two seconds: 96000 samples at 48
                 // kHz, 192000 at 96 kHz.
                 const auto phrase = std::make_shared<std::vector<float>> (fretlark::benchmarks::pluckedPhrase (sampleRate, 0.25, 0.0));
                 const auto tracker = std::make_shared<quillon::PitchTracker>();
                 tracker->prepare (sampleRate);
                 tracker->differenceOverride = differences;
                 inputSamples = (long) phrase->size();

                 // The closure owns the phrase and the tracker jointly with this scope, because it
                 // runs after prepare has returned. Shared pointers also keep it copyable, which
                 // std::function demands.
                 return [phrase, tracker]
                 {
                     int voiced = 0;

                     for (const float sample : *phrase)
                         voiced += tracker->process (sample, 28, 88, 0.88f).voiced ? 1 : 0;

                     // Nothing else reads the sum, so without this the compiler could drop work
                     // that only feeds it.
                     benchmark::DoNotOptimize (voiced);
                 };
             } };
}

// The whole engine (note steps, synth voice, publishing) in MIDI-input mode
// on the benchmark's eight keys, or in guitar mode on plucked strings that
// stop; the plain engine, the baseline, whose tracker takes the plain sums.
template <typename AnyEngine>
InstructionWorkload engine (const char* name, int source)
{
    return { name, [=] (long& inputSamples) -> std::function<void()>
             {
                 constexpr double sampleRate = 48000.0;
                 const auto phrase = std::make_shared<std::vector<float>> (fretlark::benchmarks::pluckedPhrase (sampleRate, 0.4, 0.1));
                 const auto controls = std::make_shared<quillon::Engine::Controls>();
                 controls->source = source;
                 const auto engine = std::make_shared<AnyEngine>();
                 engine->prepare (sampleRate);

                 auto ignore = [] (const quillon::Engine::Event&) {};
                 // Taken before the count starts, with events thrown away, since runSample never
                 // sets up the synth voice itself.
                 fretlark::benchmarks::takeSnapshot (*engine, *controls, ignore);

                 // Must match what the closure runs: eight keys of 12000 samples give 96000 in
                 // MIDI-input mode, eight strings of 24000, rests included, give 192000 in guitar
                 // mode.
                 inputSamples = source == 1 ? (long) (fretlark::benchmarks::keyPhraseSeconds * sampleRate) : (long) phrase->size();

                 return [phrase, controls, engine, source]
                 {
                     int events = 0;
                     auto sink = [&events] (const quillon::Engine::Event&) { ++events; };
                     float output = 0.0f;

                     if (source == 1)
                         output = fretlark::benchmarks::playMidiKeys (*engine, *controls, sink);
                     else
                         for (const float x : *phrase)
                             output += fretlark::benchmarks::runSample (*engine, *controls, x, sink);

                     benchmark::DoNotOptimize (output);
                     benchmark::DoNotOptimize (events);
                 };
             } };
}

} // namespace

int main (int argc, char** argv)
{
    const auto plain = quillon::reference::plainDifferenceFunction;

    // A null difference function leaves the tracker its own. The engine's last argument is the
    // source: 1 plays keys, 0 plucked strings.
    return fretlark::benchmarks::runInstructionWorkloads (
        argc, argv,
        { pitchTrackerOnPluckedStrings ("pitchTrackerAt48k", 48000.0, nullptr),
          pitchTrackerOnPluckedStrings ("pitchTrackerPlainAt48k", 48000.0, plain),
          pitchTrackerOnPluckedStrings ("pitchTrackerAt96k", 96000.0, nullptr),
          pitchTrackerOnPluckedStrings ("pitchTrackerPlainAt96k", 96000.0, plain),
          engine<quillon::Engine> ("engineInMidiInputMode", 1),
          engine<quillon::plain::Engine> ("engineInMidiInputModePlain", 1),
          engine<quillon::Engine> ("engineInGuitarMode", 0),
          engine<quillon::plain::Engine> ("engineInGuitarModePlain", 0) });
}
