// Offers arbitrary bytes as a saved state. After every input the parameters
// must either be exactly as before, with no reset requested, or form a state
// that passed as a whole: every value inside its range, hold and record off,
// and a save of it that loads again.

#include "ParameterValues.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace
{
using P = QuillonProcessor;

// The framework wants its message manager alive while parameters exist; the
// processor is declared second so that it goes first.
struct Harness
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuillonProcessor processor;
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

[[noreturn]] void fail (const char* what, P::Parameter parameter)
{
    std::fprintf (stderr, "saved-state fuzzer: %s (%s)\n", what, P::id (parameter));
    std::abort();
}

void checkUnchanged (const PlainValues& before, const PlainValues& after)
{
    for (int index = 0; index < P::parameterCount; ++index)
        if (std::memcmp (&after[(size_t) index], &before[(size_t) index], sizeof (float)) != 0)
            fail ("a refused state changed a parameter", (P::Parameter) index);
}

void checkAppliedState (QuillonProcessor& processor, const PlainValues& after)
{
    for (int index = 0; index < P::parameterCount; ++index)
    {
        const auto parameter = (P::Parameter) index;
        const auto& range = processor.parameters.getParameter (P::id (parameter))->getNormalisableRange();
        const auto value = after[(size_t) index];
        if (! (value >= range.start && value <= range.end))
            fail ("an applied state left a value outside its range", parameter);
    }

    if (after[P::hold] != 0.0f)
        fail ("an applied state left hold on", P::hold);
    if (after[P::record] != 0.0f)
        fail ("an applied state left recording on", P::record);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.resetRequest.store (false);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    if (! processor.resetRequest.load())
        fail ("the save of an applied state does not load again", P::inputGain);
    checkUnchanged (after, plainValues (processor));
}
} // namespace

// libFuzzer's entry points.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = harness().processor;
    const auto before = plainValues (processor);

    processor.resetRequest.store (false);
    processor.setStateInformation (data, (int) std::min (size, (size_t) INT_MAX));
    const auto after = plainValues (processor);

    if (processor.resetRequest.load())
        checkAppliedState (processor, after);
    else
        checkUnchanged (before, after);

    return 0;
}
