#include "FretlarkWindow.h"

#include "QuitPrompt.h"

namespace fretlark::standalone
{
FretlarkWindow::FretlarkWindow (const juce::String& title,
                                juce::Colour background,
                                std::unique_ptr<juce::StandalonePluginHolder> holder)
    : juce::StandaloneFilterWindow (title, background, std::move (holder))
{
}

void FretlarkWindow::closeButtonPressed() { quitKeepingTheTake(); }

bool FretlarkWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress ('q', juce::ModifierKeys::ctrlModifier, 0))
    {
        quitKeepingTheTake();
        return true;
    }
    return juce::StandaloneFilterWindow::keyPressed (key);
}

QuillonEditor* FretlarkWindow::editor() const
{
    auto* processor = getAudioProcessor();
    return processor != nullptr ? dynamic_cast<QuillonEditor*> (processor->getActiveEditor()) : nullptr;
}

void FretlarkWindow::quitKeepingTheTake()
{
    auto* processor = dynamic_cast<QuillonProcessor*> (getAudioProcessor());
    if (processor == nullptr || editor() == nullptr || ! processor->takeNeedsExport())
    {
        saveAndQuit();
        return;
    }

    if (asking)
        return;

    asking = true;
    showTakePrompt (makeQuitPrompt(),
                    [window = juce::Component::SafePointer<FretlarkWindow> (this)] (int choice)
                    {
                        if (window != nullptr)
                            window->quitAsChosen (choice);
                    });
}

void FretlarkWindow::quitAsChosen (int choice)
{
    asking = false;

    if (choice == discardAndQuit)
        saveAndQuit();
    else if (choice == exportAndQuit)
        if (auto* shown = editor())
            shown->exportTake (
                [window = juce::Component::SafePointer<FretlarkWindow> (this)] (bool written)
                {
                    // A cancelled or failed export leaves the application open.
                    if (written && window != nullptr)
                        window->saveAndQuit();
                });
}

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
