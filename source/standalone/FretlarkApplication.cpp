/*
 * Sets up the settings file, then runs the plug-in holder either inside a window or, with no
 * display, by itself. Both cases build the holder the same way, so the choice of audio device does
 * not depend on a window. The settings belong to the application and the holder only borrows them,
 * so the holder has to go first at shutdown.
 */
#include "FretlarkApplication.h"

#include "FirstAudioDevice.h"

namespace fretlark::standalone
{
FretlarkApplication::FretlarkApplication()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
#endif
    appProperties.setStorageParameters (options);
}

const juce::String FretlarkApplication::getApplicationName() { return JucePlugin_Name; }

const juce::String FretlarkApplication::getApplicationVersion() { return JucePlugin_VersionString; }

std::unique_ptr<juce::StandalonePluginHolder> FretlarkApplication::createPluginHolder()
{
    auto& settings = *appProperties.getUserSettings();
    // Has to come before the holder is made, since the holder opens its device from these
    // settings; afterwards the JACK setup would only count at the next start.
    preferJackOnFirstStart (settings);

    // No preferred device, setup or channel configuration: the device's
    // channels follow the processor's buses. MIDI devices are opened by the
    // user.
    auto holder = std::make_unique<juce::StandalonePluginHolder> (
        &settings, false, juce::String(), nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);
    openFirstWorkingDevice (holder->deviceManager);
    return holder;
}

void FretlarkApplication::initialise (const juce::String&)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        windowlessHolder = createPluginHolder();
        return;
    }

    mainWindow = std::make_unique<FretlarkWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        createPluginHolder());
    mainWindow->setVisible (true);
}

void FretlarkApplication::shutdown()
{
    // Whichever holder exists is destroyed before the save, so that what it still writes into the
    // settings reaches the file.
    windowlessHolder = nullptr;
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void FretlarkApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
    {
        // No quit() here: the window calls it once the take is exported, discarded or needs no
        // export, and "Stay" leaves the application running.
        mainWindow->quitKeepingTheTake();
        return;
    }

    // The window saves the plug-in state on its own way out; without one it is saved here, and no
    // question about the take is asked.
    if (windowlessHolder != nullptr)
        windowlessHolder->savePluginState();
    quit();
}
} // namespace fretlark::standalone

JUCE_CREATE_APPLICATION_DEFINE (fretlark::standalone::FretlarkApplication)
