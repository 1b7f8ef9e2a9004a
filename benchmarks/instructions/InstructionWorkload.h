#pragma once

// Fixed pieces of work whose instructions callgrind counts, a figure that a
// busy machine does not move (scripts/callgrind-per-sample runs them). Each
// program built from runInstructionWorkloads lists its workloads with --list
// and runs one named on its command line: the set-up first, then the measured
// work inside measuredWork, the one function that callgrind counts.

#include <functional>
#include <vector>

namespace fretlark::benchmarks
{

struct InstructionWorkload
{
    const char* name;

    // Builds everything outside the count; returns the work to be counted and
    // sets inputSamples to the number of input samples that work processes.
    std::function<std::function<void()> (long& inputSamples)> prepare;
};

int runInstructionWorkloads (int argc, char** argv, const std::vector<InstructionWorkload>& workloads);

} // namespace fretlark::benchmarks

// Named plainly, so that callgrind's --toggle-collect can find it.
extern "C" void fretlarkMeasuredWork (const std::function<void()>& work);
