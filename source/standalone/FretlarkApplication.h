#pragma once

#include "FretlarkWindow.h"

#include <memory>

namespace fretlark::standalone
{
// The desktop application: the framework's standalone application as it
// comes (settings, the plug-in holder, the window), besides the first choice
// of audio device and the take's safety on quitting.
class FretlarkApplication : public juce::JUCEApplication
{
public:
    FretlarkApplication();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<FretlarkWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> windowlessHolder; // with no display
};
} // namespace fretlark::standalone
