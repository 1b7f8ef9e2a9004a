#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "DeviceWatch.h"
#include "PluginEditor.h"
#include "WindowSizeHints.h"

namespace fretlark::standalone
{
// The framework's standalone window, with its Options menu, input-mute
// notice and settings as they come, which asks before a take that was never
// exported is lost on quitting, and keeps the editor's proportions: it tells
// the window manager the sizes it may take, and the editor letterboxes in a
// size a manager chose regardless.
class FretlarkWindow : public juce::StandaloneFilterWindow, private juce::AsyncUpdater, private juce::Timer
{
public:
    FretlarkWindow (const juce::String& title,
                    juce::Colour background,
                    std::unique_ptr<juce::StandalonePluginHolder> holder);

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void moved() override;

    // Quits, saving the plug-in state as the framework does; first, while the
    // take holds events no export has written, asks whether to export it,
    // discard it or stay.
    void quitKeepingTheTake();

private:
    // The size hints, told again after the framework has rewritten them.
    void handleAsyncUpdate() override;
    void timerCallback() override { handleAsyncUpdate(); }

    void saveAndQuit();
    void quitAsChosen (int choice);
    QuillonEditor* editor() const;

    bool asking = false;

    DeviceWatch deviceWatch{ pluginHolder->deviceManager };
};
} // namespace fretlark::standalone
