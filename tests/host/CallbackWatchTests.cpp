/*
 * Loads a small probe library in the plug-in's place and checks the text the callback watch
 * returns for single calls into it. The fixture opens the library and registers its folder as
 * plug-in code, which has to happen before a call is watched. Each test looks up the probe's
 * functions by name, then runs its table of cases one by one between starting and stopping the
 * watch. One test expects the report to hold both the offending call and the probe function that
 * made it; the other expects an empty report.
 */
#include "CallbackWatch.h"
#include "HostTestArguments.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

// The watch that the loaded plug-ins are held to, tried on a stand-in whose
// every call is known: it must name what the plug-in's code did, with the
// plug-in's function on the stack, and leave the host's own calls alone.
namespace
{
using fretlark::test::arguments::probePath;

class CallbackWatch : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! fretlark::test::watchesCallbacks)
            GTEST_SKIP() << "this build has no allocator and lock stand-ins to watch with";
        ASSERT_TRUE (probePath.isNotEmpty()) << "no --probe=PATH given";

        // RTLD_NOW binds the probe's symbols here, so no lazy binding is left to run inside a
        // watched call.
        probe.reset (dlopen (probePath.toRawUTF8(), RTLD_NOW | RTLD_LOCAL));
        ASSERT_NE (probe, nullptr) << dlerror();
        fretlark::test::treatCodeAsPlugin (juce::File (probePath).getParentDirectory().getFullPathName().toStdString());
    }

    template <typename Function>
    Function* entry (const char* name)
    {
        // A value-returning function cannot use ASSERT, so a missing symbol is only recorded here
        // and null is returned; the tests assert on the pointers before calling them.
        auto* function = reinterpret_cast<Function*> (dlsym (probe.get(), name));
        EXPECT_NE (function, nullptr) << name;
        return function;
    }

    // What the watch reports of one watched call.
    static std::string watched (const std::function<void()>& call)
    {
        fretlark::test::startWatchingCallback();
        call();
        return fretlark::test::stopWatchingCallback();
    }

    struct Closer
    {
        void operator() (void* handle) const { dlclose (handle); }
    };
    // unique_ptr skips its deleter when null, so a skipped test or a failed dlopen never reaches
    // dlclose. Otherwise the library stays loaded until the fixture is destroyed, after the last
    // call through its pointers.
    std::unique_ptr<void, Closer> probe;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
};

void* volatile lastHostBlock = nullptr;

// Works on after its allocation, so it keeps a frame of its own on the stack,
// as host functions that do more than allocate have.
void* hostAllocates()
{
    auto* block = std::malloc (48);
    // The volatile store cannot be dropped, so malloc is not the function's last act and cannot
    // become a tail call that loses this frame.
    lastHostBlock = block;
    return block;
}

TEST_F (CallbackWatch, NamesEachAllocationFreeLockAndSystemCallThePluginMakesWithItsStack)
{
    auto* allocates = entry<void*(int)> ("probeAllocates");
    auto* frees = entry<void (void*)> ("probeFrees");
    auto* locks = entry<int (pthread_mutex_t*)> ("probeLocks");
    auto* writes = entry<long (int)> ("probeWrites");
    auto* sleeps = entry<int()> ("probeSleeps");
    auto* wakes = entry<int (pthread_cond_t*)> ("probeWakes");
    ASSERT_TRUE (allocates != nullptr && frees != nullptr && locks != nullptr && writes != nullptr
                 && sleeps != nullptr && wakes != nullptr);

    // Filled by the allocation case and released by the free case, so those two must stay in that
    // order.
    void* block = nullptr;
    const struct
    {
        const char* what;
        std::function<void()> call;
        const char* expectedCall;
        const char* expectedFrame;
    } cases[] = {
        { "an allocation", [&] { block = allocates (64); }, "malloc", "probeAllocates" },
        { "a free", [&] { frees (block); }, "free", "probeFrees" },
        { "a lock", [&] { locks (&mutex); }, "pthread_mutex_lock", "probeLocks" },
        { "a write", [&] { writes (-1); }, "write", "probeWrites" },
        { "a sleep", [&] { sleeps(); }, "nanosleep", "probeSleeps" },
        { "a wake", [&] { wakes (&condition); }, "pthread_cond_signal", "probeWakes" },
    };

    for (const auto& c : cases)
    {
        const auto fault = watched (c.call);
        EXPECT_NE (fault.find (c.expectedCall), std::string::npos) << c.what << " was reported as: " << fault;
        EXPECT_NE (fault.find (c.expectedFrame), std::string::npos)
            << c.what << "'s stack does not name its function: " << fault;
    }
}

TEST_F (CallbackWatch, LeavesThePluginsPlainWorkAndTheHostsOwnCallsAlone)
{
    auto* computes = entry<int (int)> ("probeComputes");
    auto* callsTheHost = entry<void*(void* (*) ())> ("probeCallsTheHost");
    ASSERT_TRUE (computes != nullptr && callsTheHost != nullptr);

    void* fromCallback = nullptr;
    const struct
    {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        { "arithmetic in the plug-in", [&] { EXPECT_EQ (computes (2), 7); } },
        { "the host allocating around the callback", [&] { std::free (std::malloc (32)); } },
        { "the host allocating in a function the plug-in calls", [&] { fromCallback = callsTheHost (hostAllocates); } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (watched (c.call), "") << c.what;
    // Released after the loop, outside any watched call; if the callback case never ran, this
    // frees null, which does nothing.
    std::free (fromCallback);
}
} // namespace
