/*
 * Builds the take's question windows and shows them without blocking: the answer reaches the
 * caller's callback later.
 */
#include "TakePrompt.h"

namespace fretlark
{
std::unique_ptr<juce::AlertWindow> makeTakePrompt (const juce::String& title,
                                                   const juce::String& message,
                                                   std::initializer_list<std::pair<const char*, int>> choices)
{
    auto prompt = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::QuestionIcon);
    // Escape answers with the choice whose result is 0; the others get an empty key press, so no
    // shortcut.
    for (const auto& [text, result] : choices)
        prompt->addButton (text, result, result == 0 ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());
    return prompt;
}

std::unique_ptr<juce::AlertWindow> makeClearTakePrompt()
{
    return makeTakePrompt ("Clear the take?",
                           "The take has not been exported since it last changed. "
                           "Clearing it loses what it holds.",
                           { { "Clear Take", clearTheTake }, { "Keep Take", keepTheTake } });
}

void showTakePrompt (std::unique_ptr<juce::AlertWindow> prompt, std::function<void (int choice)> chosen)
{
    // The last argument hands deletion to the modal state, so the pointer must let go after this
    // call; otherwise it would destroy the window on return.
    prompt->enterModalState (true, juce::ModalCallbackFunction::create (std::move (chosen)), true);
    prompt.release(); // deleted when dismissed
}
} // namespace fretlark
