#pragma once

// Notices, tick by tick of the editor's timer, that the tracked channel has
// stayed under the gate for a while as the untracked one carried the guitar,
// so the editor can point at the input chooser.
class OtherInputWatch
{
public:
    // Three seconds of the editor's 25 Hz timer: long enough that a pause in
    // the playing or a quiet string is not taken for the wrong input.
    static constexpr int ticksToNotice = 75;

    // One tick: the inputChannel choice, and the tracked and untracked
    // channels' levels after the input gain, against the gate.
    void tick (int inputChoice, float trackedLevel, float untrackedLevel, float gateLevel);

    // The channel that carries the guitar while the watch points at it; -1
    // while it does not.
    int channelToPointAt() const;

private:
    static constexpr int never = ticksToNotice;

    int choice = -1;
    int silentTicks = 0;
    int ticksSinceUntrackedHeard = never;
};
