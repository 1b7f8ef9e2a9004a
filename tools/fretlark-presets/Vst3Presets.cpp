/*
 * Builds .vstpreset files in memory and writes one for each sound. The chunk list comes after the
 * state, so its offset goes out as zero and is filled in once the state's length is known. Writing
 * stops at the first failure, and files already written stay in the folder.
 */
#include "Vst3Presets.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace fretlark::presets
{
namespace
{
constexpr int presetFormatVersion = 1;

// The array type fits a four-character literal; its fifth byte, the terminator, is left out.
void writeChunkId (juce::MemoryOutputStream& out, const char (&id)[5]) { out.write (id, 4); }
} // namespace

juce::String vst3ComponentClassId()
{
#if JUCE_VST3_CAN_REPLACE_VST2
    const auto id = juce::VST3ClientExtensions::convertVST2PluginId (JucePlugin_VSTUniqueID, JucePlugin_Name);
#else
    const auto id =
        juce::VST3ClientExtensions::convertJucePluginId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
#endif

    // A group size of 0 puts no spaces between the bytes, so 16 bytes give the 32 digits the
    // header needs.
    return juce::String::toHexString (id.data(), (int) id.size(), 0).toUpperCase();
}

juce::MemoryBlock vst3PresetFile (const juce::MemoryBlock& componentState)
{
    const auto classId = vst3ComponentClassId();
    jassert (classId.length() == 32);

    // The stream writes integers little-endian, as preset files keep them.
    juce::MemoryOutputStream out;
    writeChunkId (out, "VST3");
    out.writeInt (presetFormatVersion);
    out.write (classId.toRawUTF8(), 32);

    const auto listOffsetPosition = out.getPosition();
    // The header is 4 + 4 + 32 + 8 = 48 bytes, so the state starts at 48; a state of 1000 bytes
    // puts the list at 1048.
    out.writeInt64 (0);

    const auto stateOffset = (juce::int64) out.getPosition();
    out.write (componentState.getData(), componentState.getSize());

    const auto listOffset = (juce::int64) out.getPosition();
    writeChunkId (out, "List");
    out.writeInt (1);
    writeChunkId (out, "Comp");
    out.writeInt64 (stateOffset);
    out.writeInt64 ((juce::int64) componentState.getSize());

    // Going back overwrites just the eight placeholder bytes; the stream keeps what was written
    // after them.
    out.setPosition (listOffsetPosition);
    out.writeInt64 (listOffset);

    return out.getMemoryBlock();
}

juce::String writeVst3Presets (const juce::File& folder, const std::vector<FactoryState>& sounds)
{
    if (! folder.createDirectory())
        return "cannot create " + folder.getFullPathName();

    for (const auto& sound : sounds)
    {
        const auto file = folder.getChildFile (juce::File::createLegalFileName (sound.name) + ".vstpreset");

        const auto preset = vst3PresetFile (sound.state);

        if (! file.replaceWithData (preset.getData(), preset.getSize()))
            return "cannot write " + file.getFullPathName();
    }

    return {};
}
} // namespace fretlark::presets
