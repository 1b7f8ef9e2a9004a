/*
 * Measures a JACK round trip by letting one sample counter drive both playback and recording. The
 * main function fills a Loop, registers its ports, activates the client and connects it to the
 * target; only then does it set the running flag. From there the process callback, on JACK's
 * thread, writes the sine and stores the return until the buffer is full, while the main thread
 * polls the position. The client is closed before the recording is analysed in fixed time windows.
 * The exit status is 0 for a pass, 1 for a failed setup, run or check, and 2 for wrong arguments.
 */
#include "JackClientEnd.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

// A JACK client that plays a guitar-like sine into another client's first
// input and records what comes back from that client's first output: a lead-in
// of silence, the note, and silence again. It then checks that the return was
// quiet before the note, carried the synth while the note played (energy, and
// not only the sine that went in) and fell by 40 dB, to its release's tail,
// within two seconds after it.
namespace
{
constexpr const char* usage = "usage: jack_loop_client TARGET_CLIENT FREQUENCY_HZ";

constexpr double leadInSeconds = 0.5;
constexpr double noteSeconds = 2.0;
constexpr double tailSeconds = 2.0;
constexpr float noteAmplitude = 0.5f;

// Shared between the main thread and the JACK callback. The plain fields are set before
// activation; after that the callback alone writes samples, and the main thread reads them once
// the position shows the buffer is full.
struct Loop
{
    jack_port_t* guitar = nullptr;
    jack_port_t* back = nullptr;
    double frequency = 110.0;
    double sampleRate = 48000.0;
    // Sized once before activation, so the callback never allocates; its size also marks where the
    // run stops.
    std::vector<float> recorded;
    std::atomic<bool> running{ false };
    // Counts samples recorded so far and is also the playback time, so a sample's index tells when
    // it arrived relative to the note.
    std::atomic<size_t> position{ 0 };
};

int process (jack_nframes_t frames, void* argument)
{
    auto& loop = *static_cast<Loop*> (argument);
    auto* out = static_cast<float*> (jack_port_get_buffer (loop.guitar, frames));
    const auto* in = static_cast<const float*> (jack_port_get_buffer (loop.back, frames));

    auto position = loop.position.load (std::memory_order_relaxed);
    // At 48000 Hz the note covers samples 24000 up to, but not including, 120000.
    const auto noteStart = (size_t) (leadInSeconds * loop.sampleRate);
    const auto noteEnd = noteStart + (size_t) (noteSeconds * loop.sampleRate);

    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        // Every output sample is written, also before the start and after the end, because a JACK
        // output buffer may hold old data.
        out[i] = 0.0f;
        if (! loop.running.load (std::memory_order_relaxed) || position >= loop.recorded.size())
            continue;

        if (position >= noteStart && position < noteEnd)
            out[i] =
                noteAmplitude
                * (float) std::sin (2.0 * M_PI * loop.frequency * (double) (position - noteStart) / loop.sampleRate);
        // Stored at the same index that was just played, so the target's delay shows up as a shift
        // in the recording.
        loop.recorded[position++] = in[i];
    }

    // Published after the block's samples are written; the release pairs with the acquire in
    // main's waiting loop.
    loop.position.store (position, std::memory_order_release);
    return 0;
}

// The window must not be empty, as the sum is divided by its length.
double rms (const std::vector<float>& signal, size_t begin, size_t end)
{
    double sum = 0.0;
    for (auto i = begin; i < end; ++i)
        sum += (double) signal[i] * signal[i];
    return std::sqrt (sum / (double) (end - begin));
}

// The share of the window's energy that is not a sinusoid at the frequency:
// near 0 for the dry sine, well above it for a synth voice with harmonics.
double shareBesidesFundamental (const std::vector<float>& signal,
                                size_t begin,
                                size_t end,
                                double frequency,
                                double sampleRate)
{
    double sine = 0.0, cosine = 0.0, total = 0.0;
    for (auto i = begin; i < end; ++i)
    {
        // Correlating with both sine and cosine makes the result independent of the phase, so the
        // delay of the return does not matter.
        const auto phase = 2.0 * M_PI * frequency * (double) i / sampleRate;
        sine += signal[i] * std::sin (phase);
        cosine += signal[i] * std::cos (phase);
        total += (double) signal[i] * signal[i];
    }
    const auto count = (double) (end - begin);
    // A pure sine of amplitude 0.5 gives 0.25 / 2 = 0.125 here, equal to its mean square, so the
    // share comes out near 0.
    const auto fundamentalPower =
        ((2.0 * sine / count) * (2.0 * sine / count) + (2.0 * cosine / count) * (2.0 * cosine / count)) / 2.0;
    // A silent window returns 0 instead of dividing by zero.
    return total > 0.0 ? 1.0 - fundamentalPower / (total / count) : 0.0;
}

bool connect (jack_client_t* client, const std::string& from, const std::string& to)
{
    const auto error = jack_connect (client, from.c_str(), to.c_str());
    if (error != 0)
        std::cerr << "could not connect " << from << " to " << to << " (error " << error << ")" << std::endl;
    return error == 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << usage << std::endl;
        return 2;
    }
    const std::string target = argv[1];

    jack_status_t status{};
    auto* client = jack_client_open ("fretlark-loop", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::cerr << "no JACK server to join (status " << status << ")" << std::endl;
        return 1;
    }

    // Its callback may still run if the client's close gets stuck.
    static Loop loop;
    loop.frequency = std::atof (argv[2]);
    loop.sampleRate = jack_get_sample_rate (client);
    // 4.5 seconds in all, which is 216000 samples at 48000 Hz.
    loop.recorded.assign ((size_t) ((leadInSeconds + noteSeconds + tailSeconds) * loop.sampleRate), 0.0f);
    loop.guitar = jack_port_register (client, "guitar", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    loop.back = jack_port_register (client, "return", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, &loop);

    if (loop.guitar == nullptr || loop.back == nullptr || jack_activate (client) != 0)
    {
        std::cerr << "could not set up the loop's ports" << std::endl;
        fretlark::test::endJackClient (client);
        return fretlark::test::endProgram (1);
    }

    // The server may give the client another name if this one is taken, so the port names are
    // built from the actual one.
    const auto own = std::string (jack_get_client_name (client));
    // JACK connects only ports of active clients, so this follows activation; the first failure
    // skips the rest.
    const auto connected = connect (client, own + ":guitar", target + ":in_1")
                           && connect (client, own + ":guitar", target + ":in_2")
                           && connect (client, target + ":out_1", own + ":return");
    if (! connected)
    {
        fretlark::test::endJackClient (client);
        return fretlark::test::endProgram (1);
    }

    // The target hears of new connections on its message thread; give it a moment.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    loop.running.store (true, std::memory_order_release);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (loop.position.load (std::memory_order_acquire) < loop.recorded.size()
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

    fretlark::test::endJackClient (client);

    if (loop.position.load() < loop.recorded.size())
    {
        std::cerr << "the JACK server stopped calling the loop: " << loop.position.load() << " of "
                  << loop.recorded.size() << " samples recorded" << std::endl;
        return fretlark::test::endProgram (1);
    }

    const auto at = [&] (double seconds) { return (size_t) (seconds * loop.sampleRate); };
    const auto before = rms (loop.recorded, at (0.1), at (leadInSeconds));
    // Starts half a second into the note, leaving the attack and the round trip's delay outside
    // the window.
    const auto during = rms (loop.recorded, at (leadInSeconds + 0.5), at (leadInSeconds + 1.5));
    const auto share = shareBesidesFundamental (
        loop.recorded, at (leadInSeconds + 0.5), at (leadInSeconds + 1.5), loop.frequency, loop.sampleRate);
    // Covers the last half second of the recording, from 1.5 s after the note's end.
    const auto after = rms (loop.recorded, at (leadInSeconds + noteSeconds + 1.5), loop.recorded.size());

    std::cout << "at " << loop.sampleRate << " Hz: return RMS " << before << " before the note, " << during
              << " during it (" << share * 100.0 << " % of it besides the " << loop.frequency << " Hz sine), " << after
              << " after it" << std::endl;

    auto ok = true;
    // Records a failure without stopping, so one run reports every check that fails.
    const auto fail = [&] (const char* message)
    {
        std::cerr << message << std::endl;
        ok = false;
    };
    if (before > 1.0e-4)
        fail ("the return was not silent before the note was played");
    if (during < 0.02)
        fail ("the return carried no synth while the note played");
    if (share < 0.1)
        fail ("the return was only the sine that went in, not the synth");
    // A hundredth of the amplitude is 40 dB down: a return of 0.2 during the note must fall to
    // 0.002 or less.
    if (after > 0.01 * during)
        fail ("the return did not fall silent after the note ended");
    return fretlark::test::endProgram (ok ? 0 : 1);
}
