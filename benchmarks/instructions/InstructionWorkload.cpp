/*
 * Lists the workloads or runs the one named by the single argument, returning 0, or 2 with a usage
 * line when nothing matches.
 */
#include "InstructionWorkload.h"

#include <cstdio>
#include <cstring>

// Inlined into its caller, this would have no entry of its own at which counting could be switched
// on.
extern "C"
#if defined(__GNUC__)
    __attribute__ ((noinline))
#endif
    void
    fretlarkMeasuredWork (const std::function<void()>& work)
{
    work();
}

namespace fretlark::benchmarks
{

int runInstructionWorkloads (int argc, char** argv, const std::vector<InstructionWorkload>& workloads)
{
    if (argc == 2 && std::strcmp (argv[1], "--list") == 0)
    {
        for (const auto& workload : workloads)
            std::printf ("%s\n", workload.name);

        return 0;
    }

    if (argc == 2)
        for (const auto& workload : workloads)
            if (std::strcmp (argv[1], workload.name) == 0)
            {
                long inputSamples = 0;
                // Has to come before the measured call: it builds the work's state and fills
                // inputSamples.
                const auto work = workload.prepare (inputSamples);
                fretlarkMeasuredWork (work);
                std::printf ("input_samples %ld\n", inputSamples);
                return 0;
            }

    std::fprintf (stderr, "usage: %s --list | WORKLOAD (see --list)\n", argv[0]);
    return 2;
}

} // namespace fretlark::benchmarks
