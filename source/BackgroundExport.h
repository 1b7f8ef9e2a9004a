#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

// One export run on a thread of its own, for work that takes seconds (a
// long take's transcription) while the window has to stay responsive.
class BackgroundExport : private juce::Thread
{
public:
    struct Outcome
    {
        bool written = false;
        juce::String error; // why nothing was written
        juce::String notice; // written, with something the user should know
    };

    using Progress = std::function<void (double fractionDone)>;
    using Work = std::function<Outcome (const Progress&)>;
    using Finished = std::function<void (const Outcome&)>;

    // Starts the work at once. finished is called on the message thread once
    // the work is done; it must not rely on this object still existing.
    BackgroundExport (Work work, Finished finished);

    // Waits for the work to end: it cannot be stopped part way, and what it
    // reads need not outlive this object's owner.
    ~BackgroundExport() override;

    // 0 to 1, as the work last reported it.
    double fractionDone() const noexcept { return fraction.load (std::memory_order_relaxed); }

private:
    void run() override;

    Work work;
    Finished finished;
    std::atomic<double> fraction { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (BackgroundExport)
};
