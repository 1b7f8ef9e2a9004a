#pragma once

#include <jack/jack.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <thread>

// Deactivates and closes a JACK client on a thread of its own, waiting for it
// a few seconds at most. A server on a loaded machine has kept a client's close
// waiting for minutes, after the client had done its work. When the close does
// not return, the client and everything its callbacks use must stay alive, and
// the program must end through endProgram, which does not wait for libjack.
namespace fretlark::test
{
inline bool& aJackCloseIsStuck()
{
    static bool stuck = false;
    return stuck;
}

inline bool endJackClient (jack_client_t* client, std::chrono::seconds within = std::chrono::seconds (5))
{
    auto closed = std::make_shared<std::promise<void>>();
    auto future = closed->get_future();
    std::thread (
        [client, closed]
        {
            jack_deactivate (client);
            jack_client_close (client);
            closed->set_value();
        })
        .detach();
    if (future.wait_for (within) == std::future_status::ready)
        return true;
    std::cerr << "jack_client_close did not return within " << within.count() << " s; going on without it" << std::endl;
    aJackCloseIsStuck() = true;
    return false;
}

// Returns status from main, or ends the program at once if a close is stuck.
inline int endProgram (int status)
{
    if (aJackCloseIsStuck())
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush (nullptr);
        std::_Exit (status);
    }
    return status;
}
} // namespace fretlark::test
