// fretlark-render: runs DI guitar recordings (or MIDI files) through the real
// Fretlark processor and writes their audio, their MIDI takes and, on request,
// pictures of what it played.

#include "Interruption.h"
#include "Messages.h"
#include "OutputSafety.h"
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

int renderOne (const RenderOptions& options, const Messages& messages)
{
    const auto outcome = renderFile (options, options.files.front(), messages, true);
    if (outcome.interrupted)
    {
        messages.error ("interrupted; nothing was written");
        return interruptedExitStatus;
    }
    if (! outcome.succeeded)
    {
        messages.error (outcome.error);
        return 1;
    }

    for (const auto& warning : outcome.warnings)
        messages.warning (warning);
    messages.note (summaryText (outcome.generated, outcome.facts));
    return 0;
}

// Each file on a thread of its own, one summary line per file in the order
// given; a failed file leaves the others to finish.
int renderSeveral (const RenderOptions& options, const Messages& messages)
{
    const auto count = (int) options.files.size();
    const auto threads = options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus();
    std::vector<FileOutcome> outcomes ((size_t) count);
    int failed = 0, finished = 0;

    runInParallel (
        count,
        threads,
        [&] (int index)
        { outcomes[(size_t) index] = renderFile (options, options.files[(size_t) index], messages, false); },
        [&] (int index)
        {
            const auto& outcome = outcomes[(size_t) index];
            const auto name = options.files[(size_t) index].input.getFileName();
            if (outcome.interrupted)
                return;
            if (! outcome.succeeded)
            {
                ++failed;
                messages.error (outcome.error, name);
                return;
            }
            ++finished;
            for (const auto& warning : outcome.warnings)
                messages.warning (warning, name);
            messages.note (summaryLine (outcome.generated, outcome.facts));
        });

    if (interrupted())
    {
        messages.error ("interrupted; " + juce::String (finished) + " of " + juce::String (count)
                        + " files were written, the others left nothing");
        return interruptedExitStatus;
    }
    if (failed > 0)
        messages.error (juce::String (failed) + " of " + juce::String (count) + " files failed");
    return failed > 0 ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    stopOnInterruption();

    // The processor's parameters want the framework's message manager alive.
    const juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    RenderOptions options;
    juce::String error;
    if (! parseArguments (arguments, options, error))
    {
        Messages (false).error (error);
        return 1;
    }
    const Messages messages (options.quiet);

    if (options.showVersion)
    {
        std::cout << "fretlark-render " << JucePlugin_VersionString << std::endl;
        return 0;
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

    // A setting that no processor takes would fail every file alike, and one
    // that works against the others is worth a word: once is enough.
    {
        const auto processor = std::make_unique<QuillonProcessor>();
        if (! setUpProcessor (*processor, options, error))
        {
            messages.error (error);
            return 1;
        }
        for (const auto& warning : settingWarnings (*processor))
            messages.warning (warning);
    }

    if (! outputsAreSafe (options, error))
    {
        messages.error (error);
        return 1;
    }

    return options.files.size() == 1 ? renderOne (options, messages) : renderSeveral (options, messages);
}
