#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace fretlark::test
{
// Loads a .vstpreset file's content into a hosted VST3 plug-in, as a host's
// preset browser does; false if the plug-in is no VST3 one or refused it.
inline bool loadVst3Preset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& preset)
{
    struct Loader : juce::ExtensionsVisitor
    {
        explicit Loader (const juce::MemoryBlock& p) : preset (p) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (preset); }

        const juce::MemoryBlock& preset;
        bool loaded = false;
    };

    Loader loader (preset);
    instance.getExtensions (loader);
    return loader.loaded;
}
} // namespace fretlark::test
