#include "CallbackWatch.h"

#include "CodeNames.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace
{
struct CodeRange
{
    uintptr_t start = 0, end = 0;
};

// Executable segments; a plug-in and its wrapper are one file per format.
constexpr int maxRanges = 16;
struct CodeRanges
{
    CodeRange ranges[maxRanges];
    int count = 0;

    bool contain (const void* address) const
    {
        const auto value = reinterpret_cast<uintptr_t> (address);
        for (int i = 0; i < count; ++i)
            if (value >= ranges[i].start && value < ranges[i].end)
                return true;
        return false;
    }
};

// Set before watching starts, only read while it runs.
CodeRanges pluginCode, hostCode, toleratedLockers;

enum class Owner
{
    plugin,
    host,
    neither // the C and C++ libraries, the unwinder, the dynamic loader
};

Owner ownerOf (const void* address)
{
    if (pluginCode.contain (address))
        return Owner::plugin;
    return hostCode.contain (address) ? Owner::host : Owner::neither;
}

constexpr int maxFrames = 64;

// Everything the stand-ins touch is plain per-thread data, set up without
// allocating.
struct WatchState
{
    bool watching = false;
    bool busy = false; // inside the watch itself, whose unwinding may allocate
    long faults = 0;
    long toleratedLocks = 0;
    const char* firstCall = nullptr;
    void* frames[maxFrames]{};
    int numFrames = 0;
};

thread_local WatchState state;

// Whether a tolerated locker is among the plug-in's frames from the innermost
// one outwards, up to the host's code that called the plug-in.
bool insideToleratedLocker (void* const* frames, int numFrames)
{
    for (int i = 0; i < numFrames && ownerOf (frames[i]) != Owner::host; ++i)
        if (toleratedLockers.contain (frames[i]))
            return true;
    return false;
}

void noteWatchedCall (const char* call, const void* caller, bool isLock)
{
    if (! state.watching || state.busy)
        return;
    state.busy = true;

    void* frames[maxFrames];
    const int numFrames = backtrace (frames, maxFrames);

    // The stack from the caller of the stand-in outwards. Should the caller
    // not be found, the watch's own frames, which are the host program's, are
    // passed over instead.
    int first = 0;
    while (first < numFrames && frames[first] != caller)
        ++first;
    if (first == numFrames)
        for (first = 0; first < numFrames && ownerOf (frames[first]) == Owner::host;)
            ++first;

    for (int i = first; i < numFrames; ++i)
    {
        const auto owner = ownerOf (frames[i]);
        if (owner == Owner::host)
            break;
        if (owner == Owner::plugin)
        {
            if (isLock && insideToleratedLocker (frames + i, numFrames - i))
                ++state.toleratedLocks;
            else if (state.faults++ == 0)
            {
                state.firstCall = call;
                state.numFrames = numFrames - first;
                for (int k = 0; k < state.numFrames; ++k)
                    state.frames[k] = frames[first + k];
            }
            break;
        }
    }

    state.busy = false;
}

void noteHeapCall (const char* call, const void* caller) { noteWatchedCall (call, caller, false); }

void addExecutableSegments (const dl_phdr_info& object, CodeRanges& into)
{
    for (int i = 0; i < object.dlpi_phnum && into.count < maxRanges; ++i)
    {
        const auto& segment = object.dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
        {
            const auto start = (uintptr_t) (object.dlpi_addr + segment.p_vaddr);
            into.ranges[into.count++] = { start, start + (uintptr_t) segment.p_memsz };
        }
    }
}

std::string realPath (const char* path)
{
    char resolved[PATH_MAX];
    return realpath (path, resolved) != nullptr ? std::string (resolved) : std::string (path);
}

struct Collecting
{
    std::string folder;
    const std::vector<std::string>& toleratedLockers;
    bool first = true;
};

void addFunctions (const dl_phdr_info& object,
                   const std::string& path,
                   const std::string& symbolPrefix,
                   CodeRanges& into)
{
    for (const auto& function : fretlark::test::functionsNamed (path, symbolPrefix))
        if (into.count < maxRanges)
        {
            const auto start = (uintptr_t) (object.dlpi_addr + function.start);
            into.ranges[into.count++] = { start, start + (uintptr_t) function.size };
        }
}

int collectCodeRanges (dl_phdr_info* object, size_t, void* context)
{
    auto& collecting = *static_cast<Collecting*> (context);

    // The first object listed is the program itself.
    if (std::exchange (collecting.first, false))
        addExecutableSegments (*object, hostCode);
    else if (object->dlpi_name != nullptr && object->dlpi_name[0] != 0)
    {
        const auto path = realPath (object->dlpi_name);
        if (path.rfind (collecting.folder, 0) == 0)
        {
            addExecutableSegments (*object, pluginCode);
            for (const auto& prefix : collecting.toleratedLockers)
                addFunctions (*object, path, prefix, toleratedLockers);
        }
    }

    return 0;
}
} // namespace

namespace fretlark::test
{
void treatCodeAsPlugin (const std::string& folder, const std::vector<std::string>& lockers)
{
    pluginCode.count = hostCode.count = toleratedLockers.count = 0;
    state.toleratedLocks = 0;
    Collecting collecting{ realPath (folder.c_str()) + "/", lockers };
    dl_iterate_phdr (collectCodeRanges, &collecting);

    // The first unwinding loads the unwinder, which allocates: done here.
    void* frames[4];
    backtrace (frames, 4);
}

long toleratedLocks() { return state.toleratedLocks; }

void startWatchingCallback()
{
    state.faults = 0;
    state.numFrames = 0;
    if (watchesCallbacks)
        observeHeapCalls (noteHeapCall);
    state.watching = true;
}

std::string stopWatchingCallback()
{
    state.watching = false;
    observeHeapCalls (nullptr);
    if (state.faults == 0)
        return {};

    std::ostringstream text;
    text << state.firstCall << " by the plug-in's code in its audio callback";
    if (state.faults > 1)
        text << " (and " << state.faults - 1 << " more watched calls in the same callback)";
    text << "; its stack, innermost first:";
    for (int i = 0; i < state.numFrames; ++i)
        text << "\n  #" << i << ' ' << describeCodeAddress (state.frames[i]);
    return text.str();
}
} // namespace fretlark::test

#if FRETLARK_COUNTS_ALLOCATIONS
// Stand-ins for the locks and waits: each tells the watch and goes on to the
// C library's own, found at its first use (the dynamic loader's own locking
// does not come back through these).
namespace
{
template <typename Function>
Function* nextDefinition (std::atomic<Function*>& cache, const char* name)
{
    auto* function = cache.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        function = reinterpret_cast<Function*> (dlsym (RTLD_NEXT, name));
        if (function == nullptr)
            std::abort();
        cache.store (function, std::memory_order_release);
    }
    return function;
}

std::atomic<int (*) (pthread_mutex_t*)> nextMutexLock{ nullptr };
std::atomic<int (*) (pthread_rwlock_t*)> nextReadLock{ nullptr };
std::atomic<int (*) (pthread_rwlock_t*)> nextWriteLock{ nullptr };
std::atomic<int (*) (pthread_spinlock_t*)> nextSpinLock{ nullptr };
std::atomic<int (*) (pthread_cond_t*, pthread_mutex_t*)> nextConditionWait{ nullptr };
std::atomic<int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*)> nextConditionTimedWait{ nullptr };
std::atomic<int (*) (sem_t*)> nextSemaphoreWait{ nullptr };
std::atomic<int (*) (sem_t*, const timespec*)> nextSemaphoreTimedWait{ nullptr };
} // namespace

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        noteWatchedCall ("pthread_mutex_lock", __builtin_return_address (0), true);
        return nextDefinition (nextMutexLock, "pthread_mutex_lock") (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        noteWatchedCall ("pthread_rwlock_rdlock", __builtin_return_address (0), true);
        return nextDefinition (nextReadLock, "pthread_rwlock_rdlock") (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        noteWatchedCall ("pthread_rwlock_wrlock", __builtin_return_address (0), true);
        return nextDefinition (nextWriteLock, "pthread_rwlock_wrlock") (lock);
    }

    int pthread_spin_lock (pthread_spinlock_t* lock)
    {
        noteWatchedCall ("pthread_spin_lock", __builtin_return_address (0), true);
        return nextDefinition (nextSpinLock, "pthread_spin_lock") (lock);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        noteWatchedCall ("pthread_cond_wait", __builtin_return_address (0), true);
        return nextDefinition (nextConditionWait, "pthread_cond_wait") (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
    {
        noteWatchedCall ("pthread_cond_timedwait", __builtin_return_address (0), true);
        return nextDefinition (nextConditionTimedWait, "pthread_cond_timedwait") (condition, mutex, until);
    }

    int sem_wait (sem_t* semaphore)
    {
        noteWatchedCall ("sem_wait", __builtin_return_address (0), true);
        return nextDefinition (nextSemaphoreWait, "sem_wait") (semaphore);
    }

    int sem_timedwait (sem_t* semaphore, const timespec* until)
    {
        noteWatchedCall ("sem_timedwait", __builtin_return_address (0), true);
        return nextDefinition (nextSemaphoreTimedWait, "sem_timedwait") (semaphore, until);
    }
}
#endif
