/*
 * Turns termination signals into a flag that the run polls, so that stopping happens in ordinary
 * code and not inside the handler.
 */
#include "Interruption.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace fretlark::render
{
namespace
{
std::atomic<bool> stopAsked{ false };

static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler may touch only a lock-free atomic");

// A handler may do little more than this: locking, allocating or printing could deadlock the
// thread it interrupted.
void askToStop (int) { stopAsked.store (true); }
} // namespace

void stopOnInterruption()
{
    struct sigaction action = {};
    action.sa_handler = askToStop;
    action.sa_flags = (int) SA_RESETHAND; // the second one is not caught
    sigemptyset (&action.sa_mask);
    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signal, &action, nullptr);
}

bool interrupted() { return stopAsked.load(); }
} // namespace fretlark::render
