#pragma once

// Shared by the engine tests: a rig that runs the engine sample by sample in
// the same order as block processing, a capturing sink, the MIDI invariant,
// and test signals.

#include "RingingString.h"
#include "TimedEvent.h"
#include "fretlark/engine/Engine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace quillon
{

inline bool operator== (const Engine::Event& a, const Engine::Event& b)
{
    return a.type == b.type && a.channel == b.channel && a.number == b.number && a.value == b.value;
}

inline void PrintTo (const Engine::Event& e, std::ostream* os)
{
    static const char* const names[] { "noteOn", "noteOff", "pitchBend", "controller" };
    *os << (e.type >= 0 && e.type < 4 ? names[e.type] : "unknown") << " ch " << e.channel << " #" << e.number
        << " = " << e.value;
}

namespace test
{

using Event = Engine::Event;
using Controls = Engine::Controls;

constexpr double pi = 3.14159265358979323846;

inline Event noteOn (int note, int velocity, int channel = 1) { return { Event::noteOn, channel, note, velocity }; }
inline Event noteOff (int note, int channel = 1) { return { Event::noteOff, channel, note, 0 }; }
inline Event bend (int value, int channel = 1) { return { Event::pitchBend, channel, 0, value }; }
inline Event controller (int number, int value, int channel = 1) { return { Event::controller, channel, number, value }; }

// The six controllers that announce a bend range on a channel.
inline std::vector<Event> bendRangeAnnouncement (int semitones, int channel = 1)
{
    return { controller (101, 0, channel), controller (100, 0, channel), controller (6, semitones, channel),
             controller (38, 0, channel),  controller (101, 127, channel), controller (100, 127, channel) };
}

// "a steady note starts" -> "ASteadyNoteStarts", for naming table cases.
inline std::string testName (const char* behaviour)
{
    std::string name;
    bool capital = true;

    for (const char* c = behaviour; *c != 0; ++c)
    {
        if (std::isalnum ((unsigned char) *c))
        {
            name += capital ? (char) std::toupper ((unsigned char) *c) : *c;
            capital = false;
        }
        else
        {
            capital = true;
        }
    }

    return name;
}

// The events of one type, in order.
inline std::vector<TimedEvent> eventsOfType (const std::vector<TimedEvent>& events, int type)
{
    std::vector<TimedEvent> result;

    for (const auto& e : events)
        if (e.event.type == type)
            result.push_back (e);

    return result;
}

// Every note-on is answered by exactly one note-off on its channel before the
// next note-on, and every note-off is followed at once by a centred bend.
inline ::testing::AssertionResult followsNoteDiscipline (const std::vector<TimedEvent>& events)
{
    int openNote = -1, openChannel = 0;

    for (size_t i = 0; i < events.size(); ++i)
    {
        const auto& [sample, e] = events[i];

        if (e.type == Event::noteOn)
        {
            if (openNote >= 0)
                return ::testing::AssertionFailure() << "note-on " << e.number << " at sample " << sample
                                                     << " while note " << openNote << " on channel " << openChannel
                                                     << " was never ended";
            openNote = e.number;
            openChannel = e.channel;
        }
        else if (e.type == Event::noteOff)
        {
            if (e.number != openNote || e.channel != openChannel)
                return ::testing::AssertionFailure() << "note-off " << e.number << " on channel " << e.channel
                                                     << " at sample " << sample << " ends no sounding note";

            if (i + 1 == events.size() || ! (events[i + 1].event == bend (Engine::centreBend, e.channel)))
                return ::testing::AssertionFailure() << "note-off " << e.number << " at sample " << sample
                                                     << " is not followed at once by a centred bend";
            openNote = -1;
        }
    }

    return ::testing::AssertionSuccess();
}

// The engine as block processing drives it, with a sink that records every
// event and the sample it came at.
class EngineRig
{
public:
    explicit EngineRig (double rate = 48000.0) { prepare (rate); }

    void prepare (double rate)
    {
        engine.prepare (rate);
        hop = (int) (0.004 * rate);
    }

    auto sink()
    {
        return [this] (const Event& e) { events.push_back ({ now, e }); };
    }

    int samples (double milliseconds) const { return (int) std::lround (milliseconds * 0.001 * engine.sampleRate); }

    // The note engine's part of one sample: configuration check, MIDI output
    // off and the per-sample note steps.
    void noteSteps (float x)
    {
        engine.checkConfiguration (controls, sink());
        engine.midiOutputOff (controls, sink());
        engine.processSample (controls, x, sink());
    }

    // The same with a scripted analysis in place of the tracker's.
    void noteSteps (float x, const PitchTracker::Result& analysis)
    {
        engine.checkConfiguration (controls, sink());
        engine.midiOutputOff (controls, sink());
        engine.processSample (controls, x, analysis, sink());
    }

    void finishSample()
    {
        synth = engine.synthSample (controls);
        engine.publish();
        ++now;
    }

    // Runs real input through the real tracker; signal (n) gives sample n.
    template <typename Signal>
    void run (int count, Signal&& signal)
    {
        for (int i = 0; i < count; ++i)
        {
            noteSteps (signal (now));
            finishSample();
        }
    }

    void runSilence (int count)
    {
        run (count, [] (int) { return 0.0f; });
    }

    // Holds the input at a constant level while a scripted tracker reports the
    // given pitch every 4 ms, as the real one does.
    void play (int count, float level, float pitch, bool voiced = true)
    {
        for (int i = 0; i < count; ++i)
        {
            PitchTracker::Result analysis;

            if ((now + 1) % hop == 0)
                analysis = { true, voiced, voiced ? pitch : 0.0f, voiced ? 0.95f : 0.0f };

            noteSteps (level, analysis);
            finishSample();
        }
    }

    // What MIDI input handling does for a key going down or up.
    void pressKey (int note, int velocity)
    {
        engine.checkConfiguration (controls, sink());
        engine.pressKey (controls, note, velocity, sink());
    }

    void releaseKey (int note)
    {
        engine.checkConfiguration (controls, sink());
        engine.releaseKey (controls, note, sink());
    }

    std::vector<Event> eventsOnly() const
    {
        std::vector<Event> result;

        for (const auto& e : events)
            result.push_back (e.event);

        return result;
    }

    std::vector<TimedEvent> eventsOfType (int type) const { return test::eventsOfType (events, type); }

    Engine engine;
    Controls controls;
    std::vector<TimedEvent> events;
    int now = 0;
    int hop = 192;
    float synth = 0.0f;
};

// Base of every note-engine fixture: whatever a test plays, its MIDI must keep
// the note discipline.
class EngineTest : public ::testing::Test
{
protected:
    void TearDown() override { EXPECT_TRUE (followsNoteDiscipline (rig.events)); }

    EngineRig rig;
};

//==============================================================================
inline auto sine (double hz, float amplitude, double rate = 48000.0)
{
    return [=] (int n) { return amplitude * (float) std::sin (2.0 * pi * hz * n / rate); };
}

// A plucked string, our string model's: it rings at hz and dies away.
using PluckedString = fretlark::test::RingingString;

} // namespace test
} // namespace quillon
