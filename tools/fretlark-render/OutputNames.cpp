/*
 * Turns an input's path, or a name typed by the user, into the audio, MIDI and picture paths of
 * one render; both routes work out a stem and hand it to withExtensions.
 */
#include "OutputNames.h"

namespace fretlark::render
{
namespace
{
constexpr auto suffix = "-fretlark";

// Names are only ever added to, so a user's dots stay where they were.
OutputNames withExtensions (const juce::File& folder, const juce::String& stem, bool picture)
{
    // An empty File stands for no picture, and everyOutput leaves it out of the checks.
    return { folder.getChildFile (stem + ".wav"),
             folder.getChildFile (stem + ".mid"),
             picture ? folder.getChildFile (stem + ".png") : juce::File() };
}

juce::String defaultStem (const juce::File& input)
{
    const auto name = input.getFileName();
    const auto stem = input.hasFileExtension ("wav;wave;aif;aiff;aifc;mid;midi;smf")
                          ? name.upToLastOccurrenceOf (".", false, false)
                          : name;
    return stem + suffix;
}
} // namespace

OutputNames defaultOutputs (const juce::File& input, const juce::File& folder, bool picture)
{
    return withExtensions (folder, defaultStem (input), picture);
}

OutputNames namedOutputs (const juce::File& typed, bool picture)
{
    const auto name = typed.getFileName();
    const auto stem = typed.hasFileExtension ("wav;mid") ? name.upToLastOccurrenceOf (".", false, false) : name;
    return withExtensions (typed.getParentDirectory(), stem, picture);
}

bool isDefaultOutputName (const juce::File& file, const juce::File& input)
{
    // The file's own folder is used, so only its name decides, and the picture is asked for so
    // that an earlier PNG matches too.
    const auto ours = defaultOutputs (input, file.getParentDirectory(), true);
    return file == ours.audio || file == ours.midi || file == ours.picture;
}
} // namespace fretlark::render
