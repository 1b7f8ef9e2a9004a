#include "PluginProcessor.h"
#include "SavedStateShape.h"

#include <cmath>
#include <limits>
#include <set>
#include <string_view>

namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// Our own states are a few kilobytes; the limit keeps a hostile host blob from
// costing more than a moment to read.
constexpr int largestStateSize = 1 << 20;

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

// The framework writes values as plain decimal numbers, with an exponent of a
// few digits for very large or very small ones. Nothing else is read as a
// value: the framework's own number reader overflows on a long exponent.
bool isDecimalNumber (std::string_view text)
{
    size_t at = 0;
    const auto skipSign = [&]
    {
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            ++at;
    };
    const auto skipDigits = [&]
    {
        const auto start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at - start;
    };

    skipSign();
    auto mantissaDigits = skipDigits();
    if (at < text.size() && text[at] == '.')
    {
        ++at;
        mantissaDigits += skipDigits();
    }
    if (mantissaDigits == 0)
        return false;

    if (at < text.size() && (text[at] == 'e' || text[at] == 'E'))
    {
        ++at;
        skipSign();
        const auto exponentDigits = skipDigits();
        if (exponentDigits < 1 || exponentDigits > 4)
            return false;
    }

    return at == text.size();
}

// A value that is no plain number reads as not-a-number.
double valueOf (const juce::ValueTree& entry)
{
    const auto text = entry.getProperty (valueProperty).toString();
    return isDecimalNumber (text.toRawUTF8()) ? text.getDoubleValue() : std::numeric_limits<double>::quiet_NaN();
}

// The state to apply when every entry names a distinct parameter with a value
// inside its range and all parameters are named, otherwise an invalid tree.
// Each entry keeps only its identifier and the value that was checked (hold
// and record as 0), so the next save writes that value in the framework's form.
juce::ValueTree acceptedState (const juce::ValueTree& offered, const juce::AudioProcessorValueTreeState& parameters)
{
    juce::ValueTree accepted (offered.getType());
    std::set<juce::String> seen;

    for (const auto& entry : offered)
    {
        const auto identifier = entry.getProperty (idProperty).toString();
        const auto* parameter = parameters.getParameter (identifier);
        const auto value = valueOf (entry);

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
    // The framework's XML reader trusts its input more than a hostile block
    // deserves: it reads past its text on malformed entity references and
    // UTF-8, and loops, recurses or expands entities without bound on other
    // markup. So it is shown only blocks of exactly the form we write.
    if (data == nullptr || sizeInBytes < 1 || sizeInBytes > largestStateSize
        || ! hasSavedStateShape (data, (size_t) sizeInBytes, parameterCount))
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
