// fretlark-render: runs DI guitar recordings (or MIDI files) through the real
// Fretlark processor and writes their audio, their MIDI takes and, on request,
// pictures of what it played.

#include "ParallelRuns.h"
#include "ParameterReference.h"
#include "ProcessorSetup.h"
#include "RenderFile.h"
#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
using namespace fretlark::render;

void fail (const juce::String& error) { std::cerr << "fretlark-render: " << error << std::endl; }

int renderOne (const RenderOptions& options)
{
    const auto outcome = renderFile (options, options.files.front(), true);
    if (! outcome.succeeded)
    {
        fail (outcome.error);
        return 1;
    }

    if (outcome.warning.isNotEmpty())
        fail ("warning: " + outcome.warning);
    std::cout << summaryText (outcome.generated, outcome.facts, ! options.quiet) << std::flush;
    return 0;
}

// Each file on a thread of its own, one summary line per file in the order
// given; a failed file leaves the others to finish.
int renderSeveral (const RenderOptions& options)
{
    // A setting that no processor takes would fail every file alike: once is enough.
    {
        QuillonProcessor processor;
        juce::String error;
        if (! setUpProcessor (processor, options, error))
        {
            fail (error);
            return 1;
        }
    }

    const auto count = (int) options.files.size();
    const auto threads = options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus();
    std::vector<FileOutcome> outcomes ((size_t) count);
    int failed = 0;

    runInParallel (
        count,
        threads,
        [&] (int index) { outcomes[(size_t) index] = renderFile (options, options.files[(size_t) index], false); },
        [&] (int index)
        {
            const auto& outcome = outcomes[(size_t) index];
            const auto name = options.files[(size_t) index].input.getFileName();
            if (! outcome.succeeded)
            {
                ++failed;
                fail (name + ": " + outcome.error);
                return;
            }
            if (outcome.warning.isNotEmpty())
                fail (name + ": warning: " + outcome.warning);
            std::cout << summaryLine (outcome.generated, outcome.facts) << std::flush;
        });

    if (failed > 0)
        fail (juce::String (failed) + " of " + juce::String (count) + " files failed");
    return failed > 0 ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameters want the framework's message manager alive.
    const juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    RenderOptions options;
    juce::String error;
    if (! parseArguments (arguments, options, error))
    {
        fail (error);
        return 1;
    }

    if (options.showHelp)
    {
        std::cout << helpText() << std::flush;
        return 0;
    }
    if (options.listParameters)
    {
        const auto processor = std::make_unique<QuillonProcessor>();
        std::cout << (options.markdown ? parameterMarkdown (*processor) : describeParameters (*processor))
                  << std::flush;
        return 0;
    }

    return options.files.size() == 1 ? renderOne (options) : renderSeveral (options);
}
