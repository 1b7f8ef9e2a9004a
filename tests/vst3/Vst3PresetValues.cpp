// Prints what the processor itself makes of each .vstpreset file given: one
// line per parameter, "SOUND<TAB>PARAMETER NAME<TAB>NORMALISED VALUE", where
// SOUND is the file's name without its extension (the preset name hosts
// show). A host that loads the preset must show the same values.
//   vst3_preset_values FILE.vstpreset...
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace
{
// The component state chunk ("Comp") of a preset file: a header ("VST3", a
// version, the class id, the offset of the chunk list), the chunks, then the
// list ("List", a count, and per chunk its id, offset and size).
juce::MemoryBlock componentState (const juce::MemoryBlock& file)
{
    juce::MemoryInputStream in (file, false);
    constexpr int listOffsetPosition = 4 + 4 + 32;
    const auto readId = [&in]
    {
        char id[4] = {};
        in.read (id, 4);
        return juce::String (id, 4);
    };

    if (readId() != "VST3" || ! in.setPosition (listOffsetPosition))
        return {};

    if (! in.setPosition (in.readInt64()) || readId() != "List")
        return {};

    for (auto count = in.readInt(); count > 0 && ! in.isExhausted(); --count)
    {
        const auto id = readId();
        const auto offset = in.readInt64();
        const auto size = in.readInt64();

        if (id == "Comp" && offset >= 0 && size > 0 && offset + size <= (juce::int64) file.getSize())
            return { file.begin() + offset, (size_t) size };
    }

    return {};
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;

    if (argc < 2)
    {
        std::cerr << "usage: vst3_preset_values FILE.vstpreset...\n";
        return 2;
    }

    for (int index = 1; index < argc; ++index)
    {
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[index]));
        juce::MemoryBlock bytes;
        const auto state = file.loadFileAsData (bytes) ? componentState (bytes) : juce::MemoryBlock();

        if (state.isEmpty())
        {
            std::cerr << "vst3_preset_values: " << file.getFullPathName() << " holds no component state\n";
            return 1;
        }

        // The processor ignores a state it cannot take as a whole, and would
        // then show its defaults, which every factory sound changes.
        QuillonProcessor processor, fresh;
        processor.setStateInformation (state.getData(), (int) state.getSize());

        if (processor.getParameters().size() != fresh.getParameters().size()
            || std::equal (processor.getParameters().begin(),
                           processor.getParameters().end(),
                           fresh.getParameters().begin(),
                           [] (auto* loaded, auto* defaulted)
                           { return juce::exactlyEqual (loaded->getValue(), defaulted->getValue()); }))
        {
            std::cerr << "vst3_preset_values: the processor does not take the state in " << file.getFullPathName()
                      << "\n";
            return 1;
        }

        for (auto* parameter : processor.getParameters())
            std::printf ("%s\t%s\t%.9g\n",
                         file.getFileNameWithoutExtension().toRawUTF8(),
                         parameter->getName (128).toRawUTF8(),
                         (double) parameter->getValue());
    }

    return 0;
}
