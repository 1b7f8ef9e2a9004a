// The audio path must never allocate. This file replaces the global
// allocation functions for the whole test binary, but counts only inside an
// AllocationWindow.

#include "EngineTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
// Atomic because operator new may be called from any thread. Both variables are initialised at
// compile time, so they are valid even for allocations made before main().
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

// Shared by both forms of operator new. It asks malloc for at least one byte, because malloc (0)
// may return null and that would be taken for a failure; a real failure must throw, as operator
// new may not return null.
void* allocate (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// Memory now comes from malloc, so every form of delete here must end in free. Releases are not
// counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace quillon::test
{
namespace
{

// Counts for as long as it lives, allocations on other threads included. Windows cannot be nested:
// they share one counter, which an inner window would reset, and its end would stop the outer
// one's counting.
class AllocationWindow
{
public:
    AllocationWindow()
    {
        // The counter is cleared before counting starts, so an allocation seen right after the
        // switch is not wiped out.
        allocations = 0;
        counting = true;
    }

    ~AllocationWindow() { counting = false; }

    long count() const { return allocations.load(); }
};

// The processor's per-sample order, with a sink that only counts.
struct CountingRun
{
    template <typename Signal>
    void run (int samples, Signal&& signal)
    {
        auto sink = [this] (const Engine::Event&) { ++events; };

        for (int n = 0; n < samples; ++n)
        {
            engine.checkConfiguration (controls, sink);
            engine.midiOutputOff (controls, sink);
            engine.processSample (controls, signal(), sink);
            // Summing magnitudes gives the tests something to check: a synth that stayed silent
            // leaves the sum at zero.
            output += std::abs (engine.synthSample (controls));
            engine.publish();
        }
    }

    Engine engine;
    Engine::Controls controls;
    long events = 0;
    double output = 0.0;
};

TEST (EngineAllocation, NoneWhileTrackingPlucksForTenSeconds)
{
    CountingRun rig;
    rig.engine.prepare (48000.0);
    rig.controls.bends = true;
    const double notes[] { 82.4, 110.0, 146.8, 196.0, 246.9, 329.6 };
    long allocated = 0;

    // The strings are strung before counting: they are the test's, not the engine's.
    std::vector<PluckedString> strings;
    // The seeds run from 1 to 20, so repeats of one of the six notes do not get the same seed.
    for (int pluck = 0; pluck < 20; ++pluck)
        strings.emplace_back (notes[pluck % 6], 0.4f, 48000.0, 0.995f, (uint32_t) pluck + 1);

    {
        AllocationWindow window;

        // 20 plucks of 24000 samples are 480000 samples, ten seconds at 48 kHz.
        for (int pluck = 0; pluck < 20; ++pluck)
        {
            auto& string = strings[(size_t) pluck];
            // The arpeggiator is on for the second ten plucks and hold for plucks 3, 10 and 17, so
            // the two also meet, at 10 and 17.
            rig.controls.arp = pluck >= 10;
            rig.controls.hold = pluck % 7 == 3;
            rig.run (24000, [&string] { return string.next(); });
        }

        // Copied out while the window is open and checked after it has closed, so that allocations
        // made by the test framework are not counted.
        allocated = window.count();
    }

    EXPECT_EQ (allocated, 0) << "the engine allocated while tracking the guitar";
    EXPECT_GT (rig.events, 40) << "the plucks should have produced notes";
    EXPECT_GT (rig.output, 0.0) << "the synth should have sounded";
}

TEST (EngineAllocation, NoneWhilePlayingMidiKeysForTenSeconds)
{
    CountingRun rig;
    rig.engine.prepare (48000.0);
    rig.controls.source = 1;
    rig.controls.bends = true;
    rig.controls.arp = true;
    long allocated = 0;
    auto sink = [&rig] (const Engine::Event&) { ++rig.events; };

    {
        AllocationWindow window;

        for (int press = 0; press < 40; ++press)
        {
            // Gives 40, 45, 50, 55, 60 and 65, then starts again at 40 with the seventh press.
            const int note = 40 + (press * 5) % 30;
            rig.engine.heldVelocity[note] = 90;
            rig.engine.inputNote = note;
            rig.engine.pitchOffset = 0.0f;
            rig.engine.noteLevel = 90.0f / 127.0f;
            // Steps through -0.8, -0.4, 0, 0.4 and 0.8, so the bend differs from one press to the
            // next.
            rig.engine.wheelBend = (float) (press % 5) * 0.4f - 0.8f;
            rig.engine.start (rig.controls, true, sink);
            // MIDI output is off for presses 4, 13, 22 and 31, which takes the engine through
            // switching it off and on again while allocations are counted.
            rig.controls.midiOut = press % 9 != 4;
            rig.run (12000, [] { return 0.0f; });

            rig.engine.heldVelocity[note] = 0;
        }

        // The reset and the 0.1 s after it stay inside the window, so they must not allocate
        // either.
        rig.engine.reset (sink, true);
        rig.run (4800, [] { return 0.0f; });
        allocated = window.count();
    }

    EXPECT_EQ (allocated, 0) << "the engine allocated while playing MIDI keys";
    EXPECT_GT (rig.events, 160) << "the keys should have produced notes and bends";
}

// The control for the tests above: if the replaced operator new were not linked in, their counts
// would be zero whatever the engine did.
TEST (EngineAllocation, TheWindowSeesAnAllocation)
{
    long allocated = 0;

    {
        AllocationWindow window;
        static int* volatile kept = nullptr; // volatile, so the pair cannot be optimised away
        kept = new int (7);
        delete kept;
        allocated = window.count();
    }

    EXPECT_EQ (allocated, 1) << "the counting replacement of operator new is not in effect";
}

} // namespace
} // namespace quillon::test
