#include "OtherInputWatch.h"

#include "OtherInput.h"

void OtherInputWatch::tick (int inputChoice, float trackedLevel, float untrackedLevel, float gateLevel)
{
    // A new choice, or the tracked channel heard: start looking afresh.
    const auto afresh = inputChoice != choice || fretlark::heardByTracking (trackedLevel, gateLevel);
    choice = inputChoice;
    if (afresh)
    {
        silentTicks = 0;
        ticksSinceUntrackedHeard = never;
    }
    if (fretlark::untrackedChannel (choice) < 0 || fretlark::heardByTracking (trackedLevel, gateLevel))
        return;

    if (silentTicks < ticksToNotice)
        ++silentTicks;

    if (fretlark::heardByTracking (untrackedLevel, gateLevel))
        ticksSinceUntrackedHeard = 0;
    else if (ticksSinceUntrackedHeard < never)
        ++ticksSinceUntrackedHeard;
}

int OtherInputWatch::channelToPointAt() const
{
    // The untracked channel must have been heard within as long again, so
    // the pointer goes when the guitar falls silent everywhere.
    return silentTicks >= ticksToNotice && ticksSinceUntrackedHeard < never ? fretlark::untrackedChannel (choice) : -1;
}
