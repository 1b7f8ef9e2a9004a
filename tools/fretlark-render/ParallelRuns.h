#pragma once

#include <functional>

namespace fretlark::render
{
// Runs work (0) to work (count - 1) on up to `threads` threads at once, and
// hands each finished index to report on the calling thread, in index order,
// as soon as it and all before it are done.
void runInParallel (int count,
                    int threads,
                    const std::function<void (int index)>& work,
                    const std::function<void (int index)>& report);
} // namespace fretlark::render
