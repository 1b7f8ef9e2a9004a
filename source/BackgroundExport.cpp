#include "BackgroundExport.h"

BackgroundExport::BackgroundExport (Work toDo, Finished whenFinished)
    : juce::Thread ("Fretlark export"),
      work (std::move (toDo)),
      finished (std::move (whenFinished))
{
    startThread();
}

BackgroundExport::~BackgroundExport() { stopThread (-1); }

void BackgroundExport::run()
{
    const auto outcome = work ([this] (double done) { fraction.store (done, std::memory_order_relaxed); });

    // The posted call holds copies only, so it may run after this object is gone.
    juce::MessageManager::callAsync ([whenFinished = std::move (finished), outcome] { whenFinished (outcome); });
}
