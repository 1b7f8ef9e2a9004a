// fretlark-presets finishes the built LV2 bundle, mending the framework's
// description of the plug-in, and writes the factory sounds as host presets:
// LV2 presets into the bundle and .vstpreset files into a folder, from the
// processor's own preset table.
#include "FactoryStates.h"
#include "Lv2Description.h"
#include "Lv2Presets.h"
#include "Vst3Presets.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;

    juce::File lv2Bundle, vst3Folder;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument.startsWith ("--lv2-bundle="))
            lv2Bundle = juce::File::getCurrentWorkingDirectory().getChildFile (
                argument.fromFirstOccurrenceOf ("=", false, false));
        else if (argument.startsWith ("--vst3-folder="))
            vst3Folder = juce::File::getCurrentWorkingDirectory().getChildFile (
                argument.fromFirstOccurrenceOf ("=", false, false));
        else
        {
            std::cerr << "usage: fretlark-presets [--lv2-bundle=DIR] [--vst3-folder=DIR]\n"
                         "  mends the plug-in's description in the LV2 bundle DIR, and writes the\n"
                         "  factory sounds as LV2 presets into it and as .vstpreset files into the\n"
                         "  folder DIR\n";
            return 2;
        }
    }

    const auto sounds = fretlark::presets::factoryStates();
    juce::String error;

    if (lv2Bundle != juce::File())
        error = fretlark::presets::mendLv2Description (lv2Bundle);

    if (error.isEmpty() && lv2Bundle != juce::File())
        error = fretlark::presets::writeLv2Presets (lv2Bundle, sounds);

    if (error.isEmpty() && vst3Folder != juce::File())
        error = fretlark::presets::writeVst3Presets (vst3Folder, sounds);

    if (error.isNotEmpty())
    {
        std::cerr << "fretlark-presets: " << error << "\n";
        return 1;
    }

    return 0;
}
