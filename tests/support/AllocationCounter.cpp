/*
 * Replaces the C library's malloc family with versions that record each call, then hand the work
 * to glibc's own entry points. An allocation raises a per-thread count if counting is on, then
 * reaches the thread's observer if one is set; a free reaches only the observer. Counting and
 * observing work independently of each other.
 */
#include "AllocationCounter.h"

#include <cstddef>

namespace
{
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;
thread_local fretlark::test::HeapCallObserver heapCallObserver = nullptr;
} // namespace

namespace fretlark::test
{
void startCountingAllocations()
{
    allocationCount = 0;
    countingAllocations = true;
}

// The count stays until the next start, so a second stop returns the same number.
long stopCountingAllocations()
{
    countingAllocations = false;
    return allocationCount;
}

void observeHeapCalls (HeapCallObserver observer)
{
    heapCallObserver = observer;
}
} // namespace fretlark::test

#if FRETLARK_COUNTS_ALLOCATIONS
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
void noteHeapCall (const char* call, const void* caller)
{
    if (heapCallObserver != nullptr)
        heapCallObserver (call, caller);
}

void noteAllocation (const char* call, const void* caller)
{
    if (countingAllocations)
        ++allocationCount;
    noteHeapCall (call, caller);
}
} // namespace

// Each stand-in passes on the address its caller resumes at, so an observer
// can tell whose code made the call.
extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation ("malloc", __builtin_return_address (0));
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation ("calloc", __builtin_return_address (0));
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        // Counts once per call, whether the block grows, shrinks or stays in place.
        noteAllocation ("realloc", __builtin_return_address (0));
        return __libc_realloc (pointer, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation ("memalign", __builtin_return_address (0));
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation ("aligned_alloc", __builtin_return_address (0));
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation ("posix_memalign", __builtin_return_address (0));
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }

    // Freeing nothing does nothing, so only real frees are told.
    void free (void* pointer)
    {
        if (pointer != nullptr)
            noteHeapCall ("free", __builtin_return_address (0));
        __libc_free (pointer);
    }
}
#endif
