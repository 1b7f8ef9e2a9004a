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

// The state to apply when every entry names a distinct parameter with a value
// inside its range and all parameters are named, otherwise an invalid tree.
// Each entry keeps only its identifier and the value that was checked (hold
// and record as 0): the framework would give a missing value its default, and
// whatever else a document carries would be saved again with every later state.
juce::ValueTree acceptedState (const juce::ValueTree& offered, const juce::AudioProcessorValueTreeState& parameters)
{
    juce::ValueTree accepted (offered.getType());
    std::set<juce::String> seen;

    for (const auto& entry : offered)
    {
        const auto identifier = entry.getProperty (idProperty).toString();
        const auto* parameter = parameters.getParameter (identifier);
        const auto value = (double) entry.getProperty (valueProperty);

        if (parameter == nullptr
            || ! seen.insert (identifier).second
            || ! isWithinRange (value, parameter->getNormalisableRange()))
            return {};

        const auto applied = isTransient (identifier) ? 0.0 : value;
        accepted.appendChild ({ entry.getType(), { { idProperty, identifier }, { valueProperty, applied } } }, nullptr);
    }

    return seen.size() == (size_t) QuillonProcessor::parameterCount ? accepted : juce::ValueTree();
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

    const auto state = acceptedState (juce::ValueTree::fromXml (*xml), parameters);
    if (! state.isValid())
        return;

    parameters.replaceState (state);
    resetRequest.store (true, std::memory_order_release);
}
