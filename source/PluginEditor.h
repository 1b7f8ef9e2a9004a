#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuillonProcessor;

// A plain placeholder window until the real editor is built.
class QuillonEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuillonEditor (QuillonProcessor& owner);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillonEditor)
};
