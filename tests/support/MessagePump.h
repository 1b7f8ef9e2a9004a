#pragma once

#include <juce_events/juce_events.h>

// Plug-in builds leave out modal loops, and with them runDispatchLoopUntil;
// JUCE's own plug-in message thread dispatches through this function.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace fretlark::test
{
// Lets the message thread deliver what is pending for a while: attachment
// updates from parameter changes, clicks, timers.
inline void pumpMessages (int milliseconds = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace fretlark::test
