#include "AllocationCounter.h"
#include "CallbackWatchStandIns.h"

#if FRETLARK_COUNTS_ALLOCATIONS
 #include <dlfcn.h>
 #include <fcntl.h>
 #include <poll.h>
 #include <pthread.h>
 #include <sched.h>
 #include <semaphore.h>
 #include <sys/epoll.h>
 #include <sys/mman.h>
 #include <sys/select.h>
 #include <sys/socket.h>
 #include <sys/uio.h>
 #include <time.h>
 #include <unistd.h>

 #include <atomic>
 #include <cstdarg>
 #include <cstdlib>

// Stand-ins for the C library's locks, waits and system calls: each tells the
// watch and goes on to the library's own, found at its first use (the dynamic
// loader's own locking does not come back through these). Calls the library
// makes inside itself do not pass through them, and need not: what counts is
// what the plug-in's code asks for.
namespace
{
// Needs no lock: threads that find the cache empty together each look up the same name and store
// the same pointer, so it does not matter who is last. A mutex here would itself go through the
// watched pthread_mutex_lock and come back into this function.
template <typename Function>
Function* nextDefinition (std::atomic<Function*>& cache, const char* name)
{
    // The acquire pairs with the release store below. Once the pointer is stored, a call costs one
    // atomic load and skips the search by name.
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
} // namespace

// One stand-in: its name, what it returns, its parameters and the arguments
// it passes on. The caller's address is taken in the stand-in itself.
 #define FRETLARK_WATCHED(result, name, parameters, arguments)                          \
     result name parameters                                                             \
     {                                                                                  \
         fretlark::test::noteWatchedCall (#name, __builtin_return_address (0));         \
         static std::atomic<result (*) parameters> next { nullptr };                    \
         return nextDefinition (next, #name) arguments;                                 \
     }

// C linkage gives these definitions the plain symbol names that callers ask for. With C++ name
// mangling they would be separate functions and calls would go straight to the library. Signatures
// must match the system headers included above, which declare the same functions.
extern "C"
{
    // Locks and waits.
    FRETLARK_WATCHED (int, pthread_mutex_lock, (pthread_mutex_t * mutex), (mutex))
    FRETLARK_WATCHED (int, pthread_mutex_timedlock, (pthread_mutex_t * mutex, const timespec* until), (mutex, until))
    FRETLARK_WATCHED (int, pthread_rwlock_rdlock, (pthread_rwlock_t * lock), (lock))
    FRETLARK_WATCHED (int, pthread_rwlock_wrlock, (pthread_rwlock_t * lock), (lock))
    FRETLARK_WATCHED (int, pthread_spin_lock, (pthread_spinlock_t * lock), (lock))
    FRETLARK_WATCHED (int, pthread_cond_wait, (pthread_cond_t * condition, pthread_mutex_t* mutex), (condition, mutex))
    FRETLARK_WATCHED (int,
                      pthread_cond_timedwait,
                      (pthread_cond_t * condition, pthread_mutex_t* mutex, const timespec* until),
                      (condition, mutex, until))
    FRETLARK_WATCHED (int, sem_wait, (sem_t * semaphore), (semaphore))
    FRETLARK_WATCHED (int, sem_timedwait, (sem_t * semaphore, const timespec* until), (semaphore, until))

    // Waking a waiting thread is a system call whenever one waits.
    FRETLARK_WATCHED (int, pthread_cond_signal, (pthread_cond_t * condition), (condition))
    FRETLARK_WATCHED (int, pthread_cond_broadcast, (pthread_cond_t * condition), (condition))
    FRETLARK_WATCHED (int, sem_post, (sem_t * semaphore), (semaphore))

    // Files, pipes and sockets.
    FRETLARK_WATCHED (ssize_t, read, (int file, void* data, size_t size), (file, data, size))
    FRETLARK_WATCHED (ssize_t, write, (int file, const void* data, size_t size), (file, data, size))
    FRETLARK_WATCHED (ssize_t, readv, (int file, const iovec* parts, int count), (file, parts, count))
    FRETLARK_WATCHED (ssize_t, writev, (int file, const iovec* parts, int count), (file, parts, count))
    FRETLARK_WATCHED (ssize_t, pread, (int file, void* data, size_t size, off_t at), (file, data, size, at))
    FRETLARK_WATCHED (ssize_t, pwrite, (int file, const void* data, size_t size, off_t at), (file, data, size, at))
    FRETLARK_WATCHED (int, close, (int file), (file))
    FRETLARK_WATCHED (int, poll, (pollfd * files, nfds_t count, int milliseconds), (files, count, milliseconds))
    FRETLARK_WATCHED (int,
                      select,
                      (int count, fd_set* reading, fd_set* writing, fd_set* failing, timeval* timeout),
                      (count, reading, writing, failing, timeout))
    FRETLARK_WATCHED (int,
                      epoll_wait,
                      (int poller, epoll_event* events, int most, int milliseconds),
                      (poller, events, most, milliseconds))
    FRETLARK_WATCHED (ssize_t, send, (int socket, const void* data, size_t size, int flags), (socket, data, size, flags))
    FRETLARK_WATCHED (ssize_t,
                      sendto,
                      (int socket, const void* data, size_t size, int flags, const sockaddr* to, socklen_t length),
                      (socket, data, size, flags, to, length))
    FRETLARK_WATCHED (ssize_t, sendmsg, (int socket, const msghdr* message, int flags), (socket, message, flags))
    FRETLARK_WATCHED (ssize_t, recv, (int socket, void* data, size_t size, int flags), (socket, data, size, flags))
    FRETLARK_WATCHED (ssize_t,
                      recvfrom,
                      (int socket, void* data, size_t size, int flags, sockaddr* from, socklen_t* length),
                      (socket, data, size, flags, from, length))
    FRETLARK_WATCHED (ssize_t, recvmsg, (int socket, msghdr* message, int flags), (socket, message, flags))

    // Sleeping and giving way.
    FRETLARK_WATCHED (int, nanosleep, (const timespec* duration, timespec* left), (duration, left))
    FRETLARK_WATCHED (int,
                      clock_nanosleep,
                      (clockid_t clock, int flags, const timespec* until, timespec* left),
                      (clock, flags, until, left))
    FRETLARK_WATCHED (int, usleep, (useconds_t microseconds), (microseconds))
    FRETLARK_WATCHED (unsigned int, sleep, (unsigned int seconds), (seconds))
    FRETLARK_WATCHED (int, sched_yield, (), ())

    // Memory from the system, apart from the allocator's.
    FRETLARK_WATCHED (void*,
                      mmap,
                      (void* address, size_t size, int protection, int flags, int file, off_t at),
                      (address, size, protection, flags, file, at))
    FRETLARK_WATCHED (int, munmap, (void* address, size_t size), (address, size))
    FRETLARK_WATCHED (int, mprotect, (void* address, size_t size, int protection), (address, size, protection))

    // Those with a variable tail pass on what they may be given.
    int open (const char* path, int flags, ...)
    {
        // The report comes before the real call, so a call that blocks for a long time, or does
        // not return, has already been noted.
        fretlark::test::noteWatchedCall ("open", __builtin_return_address (0));
        mode_t mode = 0;
        // The mode may be read only when the caller passed one, which these flags tell. On Linux
        // O_TMPFILE contains the O_DIRECTORY bit, so all its bits are compared: O_RDONLY |
        // O_DIRECTORY gives a nonzero result under the mask but not O_TMPFILE, and mode stays 0.
        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        {
            va_list rest;
            va_start (rest, flags);
            mode = va_arg (rest, mode_t);
            va_end (rest);
        }
        // Initialised with a constant, so the compiler needs no run-time guard for this local
        // static, and a first call takes no hidden lock.
        static std::atomic<int (*) (const char*, int, ...)> next { nullptr };
        // The mode is handed on even when it is only the 0 from above; the library looks at it
        // only when the flags call for one.
        return nextDefinition (next, "open") (path, flags, mode);
    }

    int ioctl (int file, unsigned long request, ...)
    {
        fretlark::test::noteWatchedCall ("ioctl", __builtin_return_address (0));
        va_list rest;
        va_start (rest, request);
        // The tail is taken as one pointer-sized value and passed on as it came. The request is
        // not decoded, so new request codes need no change here.
        auto* argument = va_arg (rest, void*);
        va_end (rest);
        static std::atomic<int (*) (int, unsigned long, ...)> next { nullptr };
        return nextDefinition (next, "ioctl") (file, request, argument);
    }

    // The raw entry, as futex waits are made outside the C library's own locks.
    long syscall (long number, ...)
    {
        // The watch learns only that a raw system call was made, not its number, so a futex wait
        // and any other raw call are reported under the same name.
        fretlark::test::noteWatchedCall ("syscall", __builtin_return_address (0));
        va_list rest;
        va_start (rest, number);
        // Linux system calls take at most six arguments, so this covers whichever number is asked
        // for without a table of how many each one uses.
        long arguments[6];
        // Reading in a loop fixes the order. Six va_arg reads written straight into the call below
        // could be evaluated in any order, which would mix up the arguments.
        for (auto& argument : arguments)
            argument = va_arg (rest, long);
        va_end (rest);
        static std::atomic<long (*) (long, ...)> next { nullptr };
        return nextDefinition (next, "syscall") (number,
                                                 arguments[0],
                                                 arguments[1],
                                                 arguments[2],
                                                 arguments[3],
                                                 arguments[4],
                                                 arguments[5]);
    }
}

 #undef FRETLARK_WATCHED
#endif
