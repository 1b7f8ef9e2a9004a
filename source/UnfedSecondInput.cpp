/*
 * Fills a silent second input from the first, block by block, until the second carries a nonzero
 * sample.
 */
#include "UnfedSecondInput.h"

#include <algorithm>

void UnfedSecondInput::process (juce::AudioBuffer<float>& buffer, int numInputs) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    if (! applies || numInputs != 2 || buffer.getNumChannels() < 2 || numSamples <= 0 || secondIsFed())
        return;

    const auto* second = buffer.getReadPointer (1);
    const bool fed =
        std::any_of (second, second + numSamples, [] (float sample) { return ! juce::exactlyEqual (sample, 0.0f); });

    // One nonzero sample keeps the whole block, leading zeros included, and makes later blocks
    // return early.
    if (fed)
        secondHasCarriedSignal.store (true, std::memory_order_relaxed);
    else
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
}
