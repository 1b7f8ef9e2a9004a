#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace fretlark::test
{
// The host's audio thread: it makes each audio call handed to it while the
// caller waits. A real host never calls a plug-in's audio callback on the
// plug-in's message thread, and on Linux the framework's VST3 wrapper may
// take the host's main thread for its message thread, where parameter
// notices are made at once; so the tests' audio calls come from here.
class HostAudioThread
{
public:
    HostAudioThread() : thread ([this] { serve(); }) {}

    ~HostAudioThread()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quitting = true;
        }
        changed.notify_all();
        thread.join();
    }

    // Runs call on the audio thread and returns when it has finished.
    void run (const std::function<void()>& call)
    {
        std::unique_lock<std::mutex> lock (mutex);
        pending = &call;
        changed.notify_all();
        changed.wait (lock, [this] { return pending == nullptr; });
    }

    // One for the whole program, as a host has.
    static HostAudioThread& shared()
    {
        static HostAudioThread audioThread;
        return audioThread;
    }

private:
    void serve()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            changed.wait (lock, [this] { return quitting || pending != nullptr; });
            if (pending == nullptr)
                return;
            (*pending)();
            pending = nullptr;
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    const std::function<void()>* pending = nullptr;
    bool quitting = false;
    std::thread thread;
};
} // namespace fretlark::test
