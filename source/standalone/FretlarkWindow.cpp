#include "FretlarkWindow.h"

#include "QuitPrompt.h"

namespace fretlark::standalone
{
FretlarkWindow::FretlarkWindow (const juce::String& title,
                                juce::Colour background,
                                std::unique_ptr<juce::StandalonePluginHolder> holder)
    : juce::StandaloneFilterWindow (title, background, std::move (holder))
{
    // The framework also sets the window's bounds unasked, unchanged, where
    // nothing tells us (its first paint, some answers to the window
    // manager), which rewrites the hints: they are looked at twice a second
    // and told again when gone.
    startTimer (500);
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

void FretlarkWindow::resized()
{
    // The window's size is decided by now, by its constrainer or by the
    // window manager: the editor takes the room the window has for it.
    auto* shown = editor();
    if (shown != nullptr)
        shown->followWindow (true);
    juce::StandaloneFilterWindow::resized();
    if (shown != nullptr)
        shown->followWindow (false);

    triggerAsyncUpdate();
}

void FretlarkWindow::moved()
{
    juce::StandaloneFilterWindow::moved();
    triggerAsyncUpdate();
}

void FretlarkWindow::handleAsyncUpdate()
{
    auto* peer = getPeer();
    auto* shown = editor();
    if (peer == nullptr || shown == nullptr || shown->getConstrainer() == nullptr)
        return;

    const auto inWindow = getLocalArea (shown, shown->getLocalBounds());
    publishSizeHints (*peer,
                      *shown->getConstrainer(),
                      { QuillonEditor::designWidth, QuillonEditor::designHeight },
                      { getWidth() - inWindow.getWidth(), getHeight() - inWindow.getHeight() });
}

QuillonEditor* FretlarkWindow::editor() const
{
    auto* processor = getAudioProcessor();
    return processor != nullptr ? dynamic_cast<QuillonEditor*> (processor->getActiveEditor()) : nullptr;
}

void FretlarkWindow::quitKeepingTheTake()
{
    // Asked even with no editor showing: the take is the processor's, and
    // "Stay" keeps it whatever else can be done about it then.
    auto* processor = dynamic_cast<QuillonProcessor*> (getAudioProcessor());
    if (processor == nullptr || ! processor->takeNeedsExport())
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
    // Without an editor to export through, the application stays open.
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
