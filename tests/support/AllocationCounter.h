#pragma once

// Counts the heap allocations made on the calling thread between a start and
// a stop, by standing in for the C library's allocator, which the framework's
// containers and operator new both end in. AllocationCounter.cpp holds the
// stand-in; each test binary that counts links its objects
// (fretlark_allocation_counter). A watch that needs more than a count can
// observe each heap call, frees included.

#include <cstdlib> // defines __GLIBC__ on the C library the stand-in replaces

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define FRETLARK_SANITIZED 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define FRETLARK_SANITIZED 1
#endif

// Sanitizers bring allocators of their own, so there nothing is counted.
#if defined(__GLIBC__) && ! defined(FRETLARK_SANITIZED)
 #define FRETLARK_COUNTS_ALLOCATIONS 1
#endif

namespace fretlark::test
{
#if FRETLARK_COUNTS_ALLOCATIONS
constexpr bool countsAllocations = true;
#else
constexpr bool countsAllocations = false;
#endif

void startCountingAllocations();

// The allocations this thread made since its start; always 0 where nothing is counted.
long stopCountingAllocations();

// Told of every allocation and every free of a block on the thread that set
// it, with the call's name and the address it returns to. It runs inside the
// allocator, so it must not allocate unless it guards against coming back in.
using HeapCallObserver = void (*) (const char* call, const void* caller);

// For the calling thread; nullptr stops observing.
void observeHeapCalls (HeapCallObserver observer);
} // namespace fretlark::test
