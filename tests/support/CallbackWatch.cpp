#include "CallbackWatch.h"
#include "CallbackWatchStandIns.h"

#include "CodeNames.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

#include <climits>
#include <cstdint>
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
CodeRanges pluginCode, hostCode;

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
    const char* firstCall = nullptr;
    void* frames[maxFrames]{};
    int numFrames = 0;
};

thread_local WatchState state;
} // namespace

void fretlark::test::noteWatchedCall (const char* call, const void* caller)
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
            if (state.faults++ == 0)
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

namespace
{
void noteHeapCall (const char* call, const void* caller) { fretlark::test::noteWatchedCall (call, caller); }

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
    bool first = true;
};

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
        }
    }

    return 0;
}
} // namespace

namespace fretlark::test
{
void treatCodeAsPlugin (const std::string& folder)
{
    pluginCode.count = hostCode.count = 0;
    Collecting collecting{ realPath (folder.c_str()) + "/" };
    dl_iterate_phdr (collectCodeRanges, &collecting);

    // The first unwinding loads the unwinder, which allocates: done here.
    void* frames[4];
    backtrace (frames, 4);
}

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
