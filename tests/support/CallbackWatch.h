#pragma once

// Watches a loaded plug-in's audio callback from the host's side. Between a
// start and a stop on one thread, every allocation, free, lock or wait
// (mutexes, read-write locks, spin locks, condition variables, semaphores)
// and system call (reading, writing, waiting on files and sockets, sleeping,
// yielding, waking a waiting thread, mapping memory) that the plug-in's own
// code makes is a fault, kept with its stack; operator new and delete count
// through the allocator they end in. A try-lock never waits, so it is no
// fault. The plug-in's code is whatever was loaded from its bundle, the
// framework's plug-in wrapper included. Calls made by the host's code, around
// the callback or inside a host function the plug-in calls, are the host's
// and do not count: the innermost frame in either side's code decides whose
// call it was. (So a call that the plug-in's entry point makes as its very
// last act, a tail call that leaves no frame of its own, would pass for the
// host's.)
//
// The stand-ins for the allocator (AllocationCounter.cpp) and for the locks,
// waits and system calls (CallbackWatchStandIns.cpp) must be in the test
// program itself, so that a plug-in loaded later binds to them.

#include "AllocationCounter.h"

#include <string>

namespace fretlark::test
{
// Where the stand-ins exist (glibc without a sanitizer); elsewhere nothing is
// watched and every stop reports no fault.
constexpr bool watchesCallbacks = countsAllocations;

// Code loaded from files inside folder is the plug-in's from now on. Call it
// after the plug-in is loaded and before the first start; it allocates.
void treatCodeAsPlugin (const std::string& folder);

// Starts watching on the calling thread.
void startWatchingCallback();

// Stops watching. Empty when the plug-in's code made no watched call since the
// start; otherwise the first such call with the functions on its stack, and
// how many there were in all.
std::string stopWatchingCallback();
} // namespace fretlark::test
