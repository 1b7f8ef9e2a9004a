// Stands in for a plug-in in the callback watch's own tests: a library loaded
// at run time whose entry points each do one thing that an audio callback
// must not do, or nothing of the kind. Every result escapes, so the compiler
// keeps each call.
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

extern "C"
{
    __attribute__ ((visibility ("default"))) int probeComputes (int value) { return value * 3 + 1; }

    __attribute__ ((visibility ("default"))) void* probeAllocates (int size) { return std::malloc ((size_t) size); }

    __attribute__ ((visibility ("default"))) void probeFrees (void* block) { std::free (block); }

    __attribute__ ((visibility ("default"))) int probeLocks (pthread_mutex_t* mutex)
    {
        const auto result = pthread_mutex_lock (mutex);
        pthread_mutex_unlock (mutex);
        return result;
    }

    // The host's own code, called back from inside the callback.
    __attribute__ ((visibility ("default"))) void* probeCallsTheHost (void* (*hostFunction)())
    {
        return hostFunction();
    }

    __attribute__ ((visibility ("default"))) long probeWrites (int file) { return (long) write (file, "", 0); }

    __attribute__ ((visibility ("default"))) int probeSleeps()
    {
        const timespec none { 0, 0 };
        return nanosleep (&none, nullptr);
    }

    __attribute__ ((visibility ("default"))) int probeWakes (pthread_cond_t* condition)
    {
        return pthread_cond_signal (condition);
    }
}
