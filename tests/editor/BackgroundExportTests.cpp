#include "BackgroundExport.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
using fretlark::test::pumpMessages;

// The work is held until the owner has begun to let go of the export, so
// the owner's letting go must wait for it; what the work found is then
// delivered on the message thread, although the export object is gone.
TEST (BackgroundExport, LettingGoWaitsForTheWorkWhoseOutcomeStillArrivesOnTheMessageThread)
{
    juce::WaitableEvent started, release;
    std::atomic<bool> workEnded { false };
    int deliveries = 0;
    bool deliveredOnTheMessageThread = false, deliveredAfterTheWork = false;
    BackgroundExport::Outcome delivered;

    auto job = std::make_unique<BackgroundExport> (
        [&] (const BackgroundExport::Progress& progress)
        {
            progress (0.25);
            started.signal();
            release.wait (10000);
            workEnded = true;
            return BackgroundExport::Outcome { true, {}, "ends early" };
        },
        [&] (const BackgroundExport::Outcome& outcome)
        {
            ++deliveries;
            deliveredOnTheMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            deliveredAfterTheWork = workEnded;
            delivered = outcome;
        });

    ASSERT_TRUE (started.wait (10000)) << "the work never started";
    EXPECT_EQ (job->fractionDone(), 0.25) << "the work's progress is not reported";

    // Lets the work go on only once the owner is already waiting, or about to.
    std::thread releaser ([&] { juce::Thread::sleep (100); release.signal(); });
    job.reset();
    EXPECT_TRUE (workEnded) << "the export was let go of while its work still ran";
    releaser.join();

    pumpMessages (100);
    EXPECT_EQ (deliveries, 1);
    EXPECT_TRUE (deliveredOnTheMessageThread);
    EXPECT_TRUE (deliveredAfterTheWork);
    EXPECT_TRUE (delivered.written);
    EXPECT_EQ (delivered.notice, "ends early");
}
} // namespace
