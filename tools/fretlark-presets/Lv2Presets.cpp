#include "Lv2Presets.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace fretlark::presets
{
namespace
{
const juce::String pluginUri{ JucePlugin_LV2URI };

// The framework's LV2 wrapper keeps the whole saved state as one string, in its
// own base-64 form, under this key.
const juce::String stateKey = pluginUri + ":StateString";

const juce::String manifestStart = "# Factory sounds, added after the build by fretlark-presets.";

juce::String presetUri (const FactoryState& sound) { return pluginUri + ":sound:" + slugFor (sound.name); }

// A number as Turtle reads it as a decimal, never as an integer.
juce::String turtleNumber (double value)
{
    const juce::String text (value);
    return text.containsAnyOf (".e") ? text : text + ".0";
}

// The parameters' control ports, whose symbols are the parameter IDs, with the
// values the state holds: a host that shows the ports shows the preset's sound.
juce::String portValues (const FactoryState& sound)
{
    juce::String ttl;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (sound.state.getData(), (int) sound.state.getSize());

    if (xml == nullptr)
        return ttl;

    for (const auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ttl << (ttl.isEmpty() ? "\tlv2:port [\n" : " , [\n");
        ttl << "\t\tlv2:symbol \"" << parameter->getStringAttribute ("id") << "\" ;\n";
        ttl << "\t\tpset:value " << turtleNumber (parameter->getDoubleAttribute ("value")) << "\n";
        ttl << "\t]";
    }

    return ttl + " ;\n";
}

juce::String presetsTtl (const std::vector<FactoryState>& sounds)
{
    juce::String ttl;
    ttl << "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n";
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n";
    ttl << "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n";
    ttl << "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n";
    ttl << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n";
    ttl << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";

    // The state's key, described so that validators know it.
    ttl << "<" << stateKey << ">\n";
    ttl << "\ta rdf:Property ;\n";
    ttl << "\trdfs:label \"Fretlark state\" ;\n";
    ttl << "\trdfs:range atom:String .\n";

    for (const auto& sound : sounds)
    {
        ttl << "\n<" << presetUri (sound) << ">\n";
        ttl << "\ta pset:Preset ;\n";
        ttl << "\tlv2:appliesTo <" << pluginUri << "> ;\n";
        ttl << "\trdfs:label \"" << sound.name << "\" ;\n";
        ttl << portValues (sound);
        ttl << "\tstate:state [\n";
        ttl << "\t\t<" << stateKey << "> \"" << sound.state.toBase64Encoding() << "\"\n";
        ttl << "\t] .\n";
    }

    return ttl;
}

juce::String manifestEntries (const std::vector<FactoryState>& sounds)
{
    juce::String ttl;
    ttl << manifestStart << "\n";

    for (const auto& sound : sounds)
    {
        ttl << "\n<" << presetUri (sound) << ">\n";
        ttl << "\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n";
        ttl << "\t<http://lv2plug.in/ns/lv2core#appliesTo> <" << pluginUri << "> ;\n";
        ttl << "\t<http://www.w3.org/2000/01/rdf-schema#label> \"" << sound.name << "\" ;\n";
        ttl << "\t<http://www.w3.org/2000/01/rdf-schema#seeAlso> <presets.ttl> .\n";
    }

    return ttl;
}
} // namespace

juce::String writeLv2Presets (const juce::File& bundle, const std::vector<FactoryState>& sounds)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");

    if (! manifest.existsAsFile())
        return "no manifest.ttl in " + bundle.getFullPathName();

    // The wrapper rewrites the manifest whenever the plug-in is linked; after a
    // run without a link, the list from that run is replaced, not repeated.
    auto text = manifest.loadFileAsString();
    const auto previous = text.indexOf (manifestStart);
    if (previous >= 0)
        text = text.substring (0, previous);

    text = text.trimEnd() + "\n\n" + manifestEntries (sounds);

    if (! bundle.getChildFile ("presets.ttl").replaceWithText (presetsTtl (sounds), false, false, "\n"))
        return "cannot write presets.ttl in " + bundle.getFullPathName();

    if (! manifest.replaceWithText (text, false, false, "\n"))
        return "cannot rewrite " + manifest.getFullPathName();

    return {};
}
} // namespace fretlark::presets
