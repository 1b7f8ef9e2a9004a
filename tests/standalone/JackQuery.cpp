#include "JackClientEnd.h"

#include <jack/jack.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

// What the JACK tests ask a server, each answer waited for to a deadline, in
// place of jack_lsp, jack_wait and jack_bufsize, whose clients' close can
// hang on a loaded machine. One client asks again and again, so a server is
// not made to take and drop a client for every look.
//   wait SECONDS PORT...  waits for the server and every port; prints each
//                         port and its type, one per line
//   period FRAMES         sets the server's period
namespace
{
constexpr const char* usage = "usage: jack_query wait SECONDS PORT... | period FRAMES";

using Clock = std::chrono::steady_clock;

jack_client_t* openBy (Clock::time_point deadline)
{
    for (;;)
    {
        jack_status_t status{};
        if (auto* client = jack_client_open ("fretlark-query", JackNoStartServer, &status))
            return client;
        if (Clock::now() >= deadline)
        {
            std::cerr << "jack_query: no JACK server to join (status " << status << ")" << std::endl;
            return nullptr;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

int waitForPorts (double seconds, const std::vector<std::string>& names)
{
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    auto* client = openBy (deadline);
    if (client == nullptr)
        return 1;

    std::vector<jack_port_t*> ports (names.size(), nullptr);
    for (;;)
    {
        auto all = true;
        for (size_t i = 0; i < names.size(); ++i)
            if (ports[i] == nullptr && (ports[i] = jack_port_by_name (client, names[i].c_str())) == nullptr)
                all = false;
        if (all || Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    auto found = true;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (ports[i] == nullptr)
        {
            std::cerr << "jack_query: no port " << names[i] << " within " << seconds << " s" << std::endl;
            found = false;
        }
        else
        {
            std::cout << names[i] << " " << jack_port_type (ports[i]) << std::endl;
        }
    }
    fretlark::test::endJackClient (client);
    return found ? 0 : 1;
}

int setPeriod (jack_nframes_t frames)
{
    auto* client = openBy (Clock::now());
    if (client == nullptr)
        return 1;
    const auto error = jack_set_buffer_size (client, frames);
    if (error != 0)
        std::cerr << "jack_query: the server did not take a period of " << frames << " frames (error " << error << ")"
                  << std::endl;
    fretlark::test::endJackClient (client);
    return error == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "wait" && argc >= 4)
        return fretlark::test::endProgram (
            waitForPorts (std::atof (argv[2]), std::vector<std::string> (argv + 3, argv + argc)));
    if (command == "period" && argc == 3)
        return fretlark::test::endProgram (setPeriod ((jack_nframes_t) std::atoi (argv[2])));
    std::cerr << usage << std::endl;
    return 2;
}
