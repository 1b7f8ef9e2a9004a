#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// Our own states are a few kilobytes; the limit keeps a hostile host blob from
// costing more than a moment to read.
constexpr int largestStateSize = 1 << 20;

// The framework's XML reader recurses once per nested element and expands a
// document's own entity declarations recursively, so a hostile block could
// exhaust the stack before any check of ours runs. We write one element per
// parameter and no declarations, so anything with declarations or with far more
// tags than that is refused before it is parsed.
constexpr std::ptrdiff_t mostTagsInState = 256;

bool isSafeToParse (const void* data, int size)
{
    const std::string_view bytes (static_cast<const char*> (data), (size_t) size);
    return bytes.find ("<!") == std::string_view::npos
        && std::count (bytes.begin(), bytes.end(), '<') <= mostTagsInState;
}

// Hold and record are switches of the moment: a state never brings them back on.
bool isTransient (const juce::String& identifier)
{
    return identifier == QuillonProcessor::id (QuillonProcessor::hold)
        || identifier == QuillonProcessor::id (QuillonProcessor::record);
}

bool isWithinRange (double value, const juce::NormalisableRange<float>& range)
{
    return std::isfinite (value) && value >= (double) range.start && value <= (double) range.end;
}

// True when every entry names a distinct parameter with a value inside its range
// and all parameters are named. Each checked value is written back as a number
// (transient switches as 0), so what gets applied is exactly what passed: the
// framework would otherwise give a missing value the parameter's default.
bool acceptEntries (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    std::set<juce::String> seen;

    for (auto entry : state)
    {
        const auto identifier = entry.getProperty (idProperty).toString();
        const auto* parameter = parameters.getParameter (identifier);
        const auto value = (double) entry.getProperty (valueProperty);

        if (parameter == nullptr
            || ! seen.insert (identifier).second
            || ! isWithinRange (value, parameter->getNormalisableRange()))
            return false;

        entry.setProperty (valueProperty, isTransient (identifier) ? 0.0 : value, nullptr);
    }

    return seen.size() == (size_t) QuillonProcessor::parameterCount;
}
} // namespace

void QuillonProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();

    for (auto entry : state)
        if (isTransient (entry.getProperty (idProperty).toString()))
            entry.setProperty (valueProperty, 0, nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void QuillonProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 1 || sizeInBytes > largestStateSize || ! isSafeToParse (data, sizeInBytes))
        return;

    // The framework's tag test ignores case; a state of ours has exactly our root.
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != parameters.state.getType().toString())
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    if (! acceptEntries (state, parameters))
        return;

    parameters.replaceState (state);
    resetRequest.store (true, std::memory_order_release);
}
