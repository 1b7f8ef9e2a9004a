/*
 * Builds the question asked before quitting, pairing each button with the code that the window's
 * quitAsChosen tells apart.
 */
#include "QuitPrompt.h"

namespace fretlark::standalone
{
std::unique_ptr<juce::AlertWindow> makeQuitPrompt()
{
    return makeTakePrompt (
        "Export the take before quitting?",
        "The take has not been exported since it last changed, and quitting loses it.",
        { { "Export .MID...", exportAndQuit }, { "Discard and Quit", discardAndQuit }, { "Stay", stayOpen } });
}
} // namespace fretlark::standalone
