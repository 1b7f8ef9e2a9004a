#include "JackClientEnd.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A JACK client that checks another client's MIDI ports. "tracks" plays a sine
// into the target's audio inputs and records its MIDI output: the sine's note
// must come out, sound through it, and end. "echoes" plays notes into its MIDI
// input, at offsets all over the period, and records its MIDI output: a target
// in MIDI-input mode must send each note back with one and the same delay,
// which it only does when both ports keep every event at its sample.
namespace
{
constexpr const char* usage = "usage: jack_midi_client tracks TARGET_CLIENT FREQUENCY_HZ | echoes TARGET_CLIENT";

struct Event
{
    size_t frame = 0;
    std::uint8_t status = 0, number = 0, value = 0;

    bool isNoteOn() const { return (status & 0xf0) == 0x90 && value > 0; }
    bool isNoteOff() const { return (status & 0xf0) == 0x80 || ((status & 0xf0) == 0x90 && value == 0); }
};

struct Session
{
    jack_port_t* guitar = nullptr;
    jack_port_t* notesOut = nullptr;
    jack_port_t* notesBack = nullptr;

    // What to play: a sine from sineStart to sineEnd, and the events to send.
    double frequency = 0.0;
    double sampleRate = 48000.0;
    size_t sineStart = 0, sineEnd = 0, length = 0;
    std::vector<Event> toSend;
    size_t nextToSend = 0;

    std::vector<Event> received;
    std::atomic<size_t> receivedCount{ 0 };
    std::atomic<jack_nframes_t> largestPeriod{ 0 };
    std::atomic<bool> running{ false };
    std::atomic<size_t> position{ 0 };
    std::atomic<int> xruns{ 0 };
};

int xrun (void* argument)
{
    auto& session = *static_cast<Session*> (argument);
    if (session.running.load (std::memory_order_acquire))
        session.xruns.fetch_add (1, std::memory_order_relaxed);
    return 0;
}

int process (jack_nframes_t frames, void* argument)
{
    auto& session = *static_cast<Session*> (argument);
    auto* audio = static_cast<float*> (jack_port_get_buffer (session.guitar, frames));
    auto* out = jack_port_get_buffer (session.notesOut, frames);
    auto* back = jack_port_get_buffer (session.notesBack, frames);
    jack_midi_clear_buffer (out);
    std::fill (audio, audio + frames, 0.0f);

    if (! session.running.load (std::memory_order_acquire))
        return 0;

    session.largestPeriod.store (std::max (session.largestPeriod.load (std::memory_order_relaxed), frames),
                                 std::memory_order_relaxed);

    const auto start = session.position.load (std::memory_order_relaxed);
    if (start >= session.length)
        return 0;

    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        const auto frame = start + i;
        if (frame >= session.sineStart && frame < session.sineEnd)
            audio[i] = 0.5f
                       * (float) std::sin (2.0 * M_PI * session.frequency * (double) (frame - session.sineStart)
                                           / session.sampleRate);
    }

    for (; session.nextToSend < session.toSend.size() && session.toSend[session.nextToSend].frame < start + frames;
         ++session.nextToSend)
    {
        const auto& event = session.toSend[session.nextToSend];
        const jack_midi_data_t bytes[]{ event.status, event.number, event.value };
        jack_midi_event_write (out, (jack_nframes_t) (event.frame - start), bytes, sizeof (bytes));
    }

    auto count = session.receivedCount.load (std::memory_order_relaxed);
    const auto events = jack_midi_get_event_count (back);
    for (uint32_t i = 0; i < events && count < session.received.size(); ++i)
    {
        jack_midi_event_t event{};
        if (jack_midi_event_get (&event, back, i) != 0 || event.size != 3)
            continue;
        session.received[count++] = { start + event.time, event.buffer[0], event.buffer[1], event.buffer[2] };
    }
    session.receivedCount.store (count, std::memory_order_release);
    session.position.store (start + frames, std::memory_order_release);
    return 0;
}

bool connect (jack_client_t* client, const std::string& from, const std::string& to)
{
    const auto error = jack_connect (client, from.c_str(), to.c_str());
    if (error != 0)
        std::cerr << "could not connect " << from << " to " << to << " (error " << error << ")" << std::endl;
    return error == 0;
}

void print (const char* what, const std::vector<Event>& events, double sampleRate)
{
    std::cout << what << ":";
    for (const auto& event : events)
        std::cout << " "
                  << (event.isNoteOn()    ? "on "
                      : event.isNoteOff() ? "off "
                                          : "other ")
                  << (int) event.number << " at " << (double) event.frame / sampleRate << " s;";
    std::cout << std::endl;
}

std::vector<Event> notesOnly (const std::vector<Event>& events)
{
    std::vector<Event> notes;
    std::copy_if (events.begin(),
                  events.end(),
                  std::back_inserter (notes),
                  [] (const Event& event) { return event.isNoteOn() || event.isNoteOff(); });
    return notes;
}

// The sine's MIDI note must start soon after the sine and sound for most of
// it; every note must end, within a second of the sine's end. Short notes
// beside it are no fault here: the sine starts with a click.
bool checkTracked (const std::vector<Event>& notes, const Session& session)
{
    const auto expected = (int) std::lround (69.0 + 12.0 * std::log2 (session.frequency / 440.0));
    const auto seconds = [&] (size_t frame)
    { return ((double) frame - (double) session.sineStart) / session.sampleRate; };

    auto ok = true;
    const auto fail = [&] (const std::string& message)
    {
        std::cerr << message << std::endl;
        ok = false;
    };

    if (notes.empty() || ! notes.front().isNoteOn())
    {
        fail ("no note-on came from the MIDI output while the sine played");
        return false;
    }
    if (notes.front().frame < session.sineStart || seconds (notes.front().frame) > 0.25)
        fail ("the first note-on came " + std::to_string (seconds (notes.front().frame))
              + " s after the sine started, not within 0.25 s");

    // How long the sine's note sounds in all, from each note-on to its end.
    auto sounding = -1;
    size_t soundingSince = 0, expectedFrames = 0;
    const auto end = [&] (size_t frame)
    {
        if (sounding == expected)
            expectedFrames += frame - soundingSince;
        sounding = -1;
    };
    for (const auto& note : notes)
    {
        if (note.isNoteOn())
        {
            end (note.frame);
            sounding = note.number;
            soundingSince = note.frame;
        }
        else if (note.number == sounding)
        {
            end (note.frame);
        }
    }

    const auto sineFrames = session.sineEnd - session.sineStart;
    if (sounding >= 0)
        fail ("note " + std::to_string (sounding) + " was not ended on the MIDI output");
    else if (seconds (notes.back().frame) > seconds (session.sineEnd) + 1.0)
        fail ("the last note ended more than a second after the sine");
    if (expectedFrames < sineFrames * 3 / 4)
        fail ("the sine's note " + std::to_string (expected) + " sounded for "
              + std::to_string ((double) expectedFrames / session.sampleRate) + " s of the sine's "
              + std::to_string ((double) sineFrames / session.sampleRate) + " s");
    return ok;
}

// Every note sent must come back as the same kind of event and number, each
// after the same delay of at most two periods.
bool checkEchoed (const std::vector<Event>& notes, const Session& session)
{
    auto ok = true;
    const auto fail = [&] (const std::string& message)
    {
        std::cerr << message << std::endl;
        ok = false;
    };

    if (notes.size() != session.toSend.size())
    {
        fail (std::to_string (session.toSend.size()) + " note events were sent and " + std::to_string (notes.size())
              + " came back");
        return false;
    }

    const auto delay = (long) notes.front().frame - (long) session.toSend.front().frame;
    std::cout << "notes came back " << delay << " frames after they were sent" << std::endl;
    if (delay < 0 || delay > 2 * (long) session.largestPeriod.load())
        fail ("the delay is not within two periods");

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& sent = session.toSend[i];
        const auto& back = notes[i];
        if (sent.isNoteOn() != back.isNoteOn() || sent.number != back.number)
            fail ("event " + std::to_string (i) + " came back as another note event");
        else if ((long) back.frame - (long) sent.frame != delay)
            fail ("event " + std::to_string (i) + " came back " + std::to_string ((long) back.frame - (long) sent.frame)
                  + " frames after it was sent, not " + std::to_string (delay) + ": its place in the block moved");
    }
    return ok;
}

enum class Outcome
{
    passed,
    failed,
    spoiltByXruns
};

// One run on a client of its own, so nothing of an earlier run is left over.
Outcome runOnce (const std::string& mode, const std::string& target, double frequency)
{
    jack_status_t status{};
    auto* client = jack_client_open ("fretlark-midi-check", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::cerr << "no JACK server to join (status " << status << ")" << std::endl;
        return Outcome::failed;
    }

    // Its callbacks may still run if the client's close gets stuck, so then
    // the session is kept.
    auto kept = std::make_unique<Session>();
    auto& session = *kept;
    const auto end = [&]
    {
        if (! fretlark::test::endJackClient (client))
            kept.release();
    };
    session.sampleRate = jack_get_sample_rate (client);
    const auto at = [&] (double seconds) { return (size_t) (seconds * session.sampleRate); };
    session.received.resize (4096);

    if (mode == "tracks")
    {
        session.frequency = frequency;
        session.sineStart = at (0.5);
        session.sineEnd = at (2.5);
        session.length = at (4.0);
    }
    else
    {
        // Notes a fifth of a second apart, each 3,001 frames later in its
        // period than the one before, so they fall all over it.
        for (int i = 0; i < 8; ++i)
        {
            const auto on = at (0.3 + 0.2 * i) + (size_t) (3001 * i);
            const auto number = (std::uint8_t) (52 + 3 * i);
            session.toSend.push_back ({ on, 0x90, number, 100 });
            session.toSend.push_back ({ on + at (0.1) + (size_t) (77 * i), 0x80, number, 0 });
        }
        session.length = session.toSend.back().frame + at (0.5);
    }

    session.guitar = jack_port_register (client, "guitar", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    session.notesOut = jack_port_register (client, "notes_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    session.notesBack = jack_port_register (client, "notes_back", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, &session);
    jack_set_xrun_callback (client, xrun, &session);

    if (session.guitar == nullptr || session.notesOut == nullptr || session.notesBack == nullptr
        || jack_activate (client) != 0)
    {
        std::cerr << "could not set up the client's ports" << std::endl;
        end();
        return Outcome::failed;
    }

    const auto own = std::string (jack_get_client_name (client));
    const auto connected = connect (client, own + ":guitar", target + ":in_1")
                           && connect (client, own + ":guitar", target + ":in_2")
                           && connect (client, own + ":notes_out", target + ":midi_in")
                           && connect (client, target + ":midi_out", own + ":notes_back");
    if (! connected)
    {
        end();
        return Outcome::failed;
    }

    // The target hears of new connections on its message thread; give it a moment.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    session.running.store (true, std::memory_order_release);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (session.position.load (std::memory_order_acquire) < session.length
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

    end();

    if (session.position.load() < session.length)
    {
        std::cerr << "the JACK server stopped calling the client" << std::endl;
        return Outcome::failed;
    }

    session.received.resize (session.receivedCount.load());
    const auto notes = notesOnly (session.received);
    print ("MIDI from the target", notes, session.sampleRate);
    if (mode == "tracks" ? checkTracked (notes, session) : checkEchoed (notes, session))
        return Outcome::passed;

    if (const auto xruns = session.xruns.load(); xruns > 0)
    {
        std::cerr << "the server had " << xruns << " xrun(s) during the run, so its events were late or repeated"
                  << std::endl;
        return Outcome::spoiltByXruns;
    }
    return Outcome::failed;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (! ((mode == "tracks" && argc == 4) || (mode == "echoes" && argc == 3)))
    {
        std::cerr << usage << std::endl;
        return 2;
    }

    // A server without real-time scheduling on a busy machine can miss a
    // cycle; a run it spoils that way says nothing, so it is run again.
    constexpr int attempts = 3;
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        const auto outcome = runOnce (mode, argv[2], mode == "tracks" ? std::atof (argv[3]) : 0.0);
        if (outcome != Outcome::spoiltByXruns)
            return fretlark::test::endProgram (outcome == Outcome::passed ? 0 : 1);
        std::cerr << (attempt < attempts ? "running again" : "every run had xruns") << std::endl;
    }
    return fretlark::test::endProgram (1);
}
