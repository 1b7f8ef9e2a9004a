#include "Lv2Description.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <regex>
#include <string>
#include <vector>

namespace fretlark::presets
{
namespace
{
const juce::String mendedMark = "# Description mended after the build by fretlark-presets.";

struct Mend
{
    const char* why;
    juce::String wrapperText, ourText;
};

// An instrument keeps its MIDI output and all its audio outputs in hosts that
// otherwise match a plug-in's outputs to its inputs (Ardour's strict I/O); its
// audio input stays as it is. The maintainer and release properties belong to
// a doap:Project.
std::vector<Mend> dspMends()
{
    const juce::String email (JucePlugin_ManufacturerEmail);

    return {
        { "the plug-in class",
          "\ta lv2:Plugin ;\n\tdoap:name \"",
          "\ta lv2:InstrumentPlugin , doap:Project ;\n\tdoap:name \"" },
        { "the maker, an organisation",
          "\tdoap:maintainer [\n\t\ta foaf:Person ;\n",
          "\tdoap:maintainer [\n\t\ta foaf:Organization ;\n" },
        // An empty address would read as the bundle's own path.
        { "the maker's address",
          "\t\tfoaf:mbox <" + email + "> ;\n",
          email.isEmpty() ? juce::String() : "\t\tfoaf:mbox <mailto:" + email + "> ;\n" },
    };
}

// Neither is what the UI's description says of it: ui:noUserResize is no
// extension data, opts:interface no feature.
std::vector<Mend> uiMends()
{
    return {
        { "the UI's extension data", "\t\tui:noUserResize ,\n\t\tui:resize ;\n", "\t\tui:resize ;\n" },
        { "the UI's optional features", "\t\topts:interface ,\n\t\topts:options ;\n", "\t\topts:options ;\n" },
    };
}

juce::String mendFile (const juce::File& file, const std::vector<Mend>& mends)
{
    if (! file.existsAsFile())
        return "no " + file.getFileName() + " in " + file.getParentDirectory().getFullPathName();

    auto text = file.loadFileAsString();
    if (text.startsWith (mendedMark))
        return {};

    for (const auto& mend : mends)
    {
        const auto at = text.indexOf (mend.wrapperText);
        if (at < 0 || text.indexOf (at + 1, mend.wrapperText) >= 0)
            return file.getFileName() + " does not hold " + mend.why
                   + " once as the framework's LV2 wrapper writes it: " + mend.wrapperText.quoted();

        text = text.replaceSection (at, mend.wrapperText.length(), mend.ourText);
    }

    if (! file.replaceWithText (mendedMark + "\n" + text, false, false, "\n"))
        return "cannot rewrite " + file.getFullPathName();

    return {};
}

// The wrapper writes each of the processor's programs as a preset. A lone
// program is no choice, and its preset would restore nothing: the factory
// sounds are the presets.
juce::String dropLoneProgram (const juce::File& manifest)
{
    if (! manifest.existsAsFile())
        return "no manifest.ttl in " + manifest.getParentDirectory().getFullPathName();

    const auto text = manifest.loadFileAsString().toStdString();
    const std::string uri = JucePlugin_LV2URI;
    const std::regex program ("<[^>\n]+>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + uri
                              + "> ;\n\trdfs:label \"[^\"\n]*\" ;\n\tstate:state \\[ <" + uri
                              + ":Program> \"[0-9]+\"\\^\\^xsd:int ; \\] \\.\n\n?");

    const auto programs =
        std::distance (std::sregex_iterator (text.begin(), text.end(), program), std::sregex_iterator());
    if (programs != 1)
        return {};

    if (! manifest.replaceWithText (std::regex_replace (text, program, ""), false, false, "\n"))
        return "cannot rewrite " + manifest.getFullPathName();

    return {};
}
} // namespace

juce::String mendLv2Description (const juce::File& bundle)
{
    auto error = mendFile (bundle.getChildFile ("dsp.ttl"), dspMends());

    if (error.isEmpty())
        error = mendFile (bundle.getChildFile ("ui.ttl"), uiMends());

    if (error.isEmpty())
        error = dropLoneProgram (bundle.getChildFile ("manifest.ttl"));

    return error;
}
} // namespace fretlark::presets
