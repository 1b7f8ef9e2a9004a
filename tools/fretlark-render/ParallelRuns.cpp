/*
 * Deals indices to worker threads through an atomic counter, while the calling thread waits for
 * each index in turn and reports it.
 */
#include "ParallelRuns.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace fretlark::render
{
void runInParallel (int count,
                    int threads,
                    const std::function<void (int index)>& work,
                    const std::function<void (int index)>& report)
{
    std::atomic<int> next{ 0 };
    std::mutex lock;
    std::condition_variable finished;
    // Guarded by lock even for different indices, because vector<bool> packs neighbours into
    // shared storage.
    std::vector<bool> done ((size_t) std::max (0, count), false);

    const auto worker = [&]
    {
        for (auto index = next++; index < count; index = next++)
        {
            work (index);
            const std::scoped_lock hold (lock);
            done[(size_t) index] = true;
            finished.notify_one();
        }
    };

    std::vector<std::thread> pool;
    // Eight threads for three items start three; a count of 0 starts one, which ends at once.
    for (int i = 0; i < std::clamp (threads, 1, std::max (1, count)); ++i)
        pool.emplace_back (worker);

    for (int index = 0; index < count; ++index)
    {
        std::unique_lock hold (lock);
        finished.wait (hold, [&] { return done[(size_t) index]; });
        // Released first, so that a slow report does not hold up workers marking their items done.
        hold.unlock();
        report (index);
    }

    for (auto& thread : pool)
        thread.join();
}
} // namespace fretlark::render
