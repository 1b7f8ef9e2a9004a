#include "FretlarkWindow.h"

namespace fretlark::standalone
{
FretlarkWindow::FretlarkWindow (const juce::String& title,
                                juce::Colour background,
                                std::unique_ptr<juce::StandalonePluginHolder> holder)
    : juce::StandaloneFilterWindow (title, background, std::move (holder))
{
}

void FretlarkWindow::closeButtonPressed() { quitKeepingTheTake(); }

void FretlarkWindow::quitKeepingTheTake() { saveAndQuit(); }

void FretlarkWindow::saveAndQuit()
{
    pluginHolder->savePluginState();

    // Dialogs still open go first; the quit comes again once they have.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100,
                                     [window = juce::Component::SafePointer<FretlarkWindow> (this)]
                                     {
                                         if (window != nullptr)
                                             window->saveAndQuit();
                                     });
        return;
    }

    juce::JUCEApplicationBase::quit();
}
} // namespace fretlark::standalone
