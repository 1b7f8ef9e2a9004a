#include "BenchmarkSupport.h"
#include "InstructionWorkload.h"
#include "PitchTracker.h"
#include "PlainDifferenceFunction.h"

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
                 const auto phrase = std::make_shared<std::vector<float>> (fretlark::benchmarks::pluckedPhrase (sampleRate, 0.25, 0.0));
                 const auto tracker = std::make_shared<quillon::PitchTracker>();
                 tracker->prepare (sampleRate);
                 tracker->differenceOverride = differences;
                 inputSamples = (long) phrase->size();

                 return [phrase, tracker]
                 {
                     int voiced = 0;

                     for (const float sample : *phrase)
                         voiced += tracker->process (sample, 28, 88, 0.88f).voiced ? 1 : 0;

                     benchmark::DoNotOptimize (voiced);
                 };
             } };
}

} // namespace

int main (int argc, char** argv)
{
    const auto plain = quillon::reference::plainDifferenceFunction;

    return fretlark::benchmarks::runInstructionWorkloads (
        argc, argv,
        { pitchTrackerOnPluckedStrings ("pitchTrackerAt48k", 48000.0, nullptr),
          pitchTrackerOnPluckedStrings ("pitchTrackerPlainAt48k", 48000.0, plain),
          pitchTrackerOnPluckedStrings ("pitchTrackerAt96k", 96000.0, nullptr),
          pitchTrackerOnPluckedStrings ("pitchTrackerPlainAt96k", 96000.0, plain) });
}
