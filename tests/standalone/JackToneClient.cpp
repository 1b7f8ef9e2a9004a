/*
 * Opens a JACK client, registers one output port and lets process fill it with a 110 Hz sine while
 * the main thread sleeps. The two threads share a Tone that main completes before activation and
 * process alone advances afterwards. A signal handler only sets stopping, which ends main's wait
 * and leads to the client being closed.
 */
#include <jack/jack.h>

#include <cmath>
#include <csignal>
#include <iostream>
#include <string>
#include <unistd.h>

// A JACK client that plays a steady guitar-like sine into one input port of
// another client until it is stopped (SIGTERM or SIGINT): a guitar plugged
// into one side of a stereo interface.
namespace
{
constexpr const char* usage = "usage: jack_tone_client TARGET_PORT";

struct Tone
{
    jack_port_t* out = nullptr;
    // In radians and kept between calls, so each block continues the wave where the last one
    // ended, without a click.
    double phase = 0.0;
    double step = 0.0;
};

volatile std::sig_atomic_t stopping = 0;

int process (jack_nframes_t frames, void* argument)
{
    auto& tone = *static_cast<Tone*> (argument);
    auto* out = static_cast<float*> (jack_port_get_buffer (tone.out, frames));
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        out[i] = 0.3f * (float) std::sin (tone.phase);
        tone.phase = std::fmod (tone.phase + tone.step, 2.0 * M_PI);
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << usage << std::endl;
        return 2;
    }

    jack_status_t status{};
    auto* client = jack_client_open ("fretlark-tone", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::cerr << "no JACK server to join (status " << status << ")" << std::endl;
        return 1;
    }

    Tone tone;
    // Radians per frame: at 48000 Hz about 0.0144, so one cycle takes about 436 frames.
    tone.step = 2.0 * M_PI * 110.0 / jack_get_sample_rate (client);
    tone.out = jack_port_register (client, "guitar", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, process, &tone);
    // The port is tested first, so process never starts with a null port.
    if (tone.out == nullptr || jack_activate (client) != 0)
    {
        std::cerr << "could not set up the tone's port" << std::endl;
        jack_client_close (client);
        return 1;
    }

    // JACK may alter a client name already in use, so the name it gave is asked for.
    const auto from = std::string (jack_get_client_name (client)) + ":guitar";
    if (const auto error = jack_connect (client, from.c_str(), argv[1]); error != 0)
    {
        std::cerr << "could not connect " << from << " to " << argv[1] << " (error " << error << ")" << std::endl;
        jack_client_close (client);
        return 1;
    }
    std::cout << "playing into " << argv[1] << std::endl;

    std::signal (SIGTERM, [] (int) { stopping = 1; });
    std::signal (SIGINT, [] (int) { stopping = 1; });
    while (stopping == 0)
        pause();

    jack_client_close (client);
    return 0;
}
