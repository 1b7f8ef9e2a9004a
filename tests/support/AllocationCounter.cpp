#include "AllocationCounter.h"

#include <cstddef>

namespace
{
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;
} // namespace

namespace fretlark::test
{
void startCountingAllocations()
{
    allocationCount = 0;
    countingAllocations = true;
}

long stopCountingAllocations()
{
    countingAllocations = false;
    return allocationCount;
}
} // namespace fretlark::test

#if FRETLARK_COUNTS_ALLOCATIONS
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

namespace
{
void noteAllocation()
{
    if (countingAllocations)
        ++allocationCount;
}
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }
}
#endif
