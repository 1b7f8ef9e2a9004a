#pragma once

// What every audio call must give a host, checked after each call: output
// audio finite and within -1..1, generated MIDI well formed and inside the
// block, the note discipline over the whole run, and no call so slow that it
// would be a hang. Header-only and free of the processor class, so a test that
// loads the built plug-ins through the framework's hosting can use it as well.

#include "EngineTestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace fretlark::test
{
using Event = quillon::Engine::Event;
using quillon::test::TimedEvent;

// A single audio call taking this long would stop a live show: a hang.
constexpr double hangSeconds = 2.0;

inline Event toEvent (const juce::MidiMessage& m)
{
    if (m.isNoteOn())
        return { Event::noteOn, m.getChannel(), m.getNoteNumber(), (int) m.getVelocity() };
    if (m.isNoteOff())
        return { Event::noteOff, m.getChannel(), m.getNoteNumber(), 0 };
    if (m.isPitchWheel())
        return { Event::pitchBend, m.getChannel(), 0, m.getPitchWheelValue() };
    if (m.isController())
        return { Event::controller, m.getChannel(), m.getControllerNumber(), m.getControllerValue() };
    return { -1, m.getChannel(), 0, 0 };
}

// Empty when the first numChannels channels hold only finite samples within
// -1..1; otherwise the first bad sample.
inline std::string audioFault (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    for (int channel = 0; channel < juce::jmin (numChannels, buffer.getNumChannels()); ++channel)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            if (const auto value = buffer.getSample (channel, n); ! std::isfinite (value) || std::abs (value) > 1.0f)
            {
                std::ostringstream fault;
                fault << "output channel " << channel << " sample " << n << " is " << value;
                return fault.str();
            }

    return {};
}

// Empty when every message is a three-byte note-on (velocity 1..127),
// note-off, pitch bend or controller on channels 1..16, at a sample inside a
// block of numSamples (0 for a block of none); otherwise the first bad one.
inline std::string midiFault (const juce::MidiBuffer& midi, int numSamples)
{
    for (const auto metadata : midi)
    {
        const auto* bytes = metadata.data;
        const auto kind = metadata.numBytes > 0 ? (bytes[0] & 0xf0) : 0;
        const bool dataBytesValid = metadata.numBytes == 3 && bytes[1] < 0x80 && bytes[2] < 0x80;
        const bool knownKind = kind == 0x80 || kind == 0x90 || kind == 0xb0 || kind == 0xe0;
        const bool velocityValid = kind != 0x90 || (dataBytesValid && bytes[2] >= 1);
        const bool inBlock = metadata.samplePosition >= 0 && metadata.samplePosition < juce::jmax (1, numSamples);

        if (! dataBytesValid || ! knownKind || ! velocityValid || ! inBlock)
        {
            std::ostringstream fault;
            fault << "generated MIDI at sample " << metadata.samplePosition << " of a " << numSamples
                  << "-sample block is malformed:";
            for (int i = 0; i < metadata.numBytes; ++i)
                fault << ' ' << std::hex << (int) bytes[i] << std::dec;
            return fault.str();
        }
    }

    return {};
}

// Follows a run of audio calls as the host sees it.
class AudioCallChecks
{
public:
    // Checks one call's output and keeps its events; empty when all is well,
    // otherwise what went wrong.
    std::string afterCall (const juce::AudioBuffer<float>& buffer,
                           int numOutputChannels,
                           const juce::MidiBuffer& midi,
                           double callSeconds)
    {
        slowestCallSeconds = std::max (slowestCallSeconds, callSeconds);
        const auto numSamples = buffer.getNumSamples();

        auto fault = audioFault (buffer, numOutputChannels);
        if (fault.empty())
            fault = midiFault (midi, numSamples);
        if (fault.empty() && callSeconds > hangSeconds)
            fault = "the call took " + std::to_string (callSeconds) + " s, as long as a hang";

        for (const auto metadata : midi)
        {
            events.push_back ({ (int) (samples + metadata.samplePosition), toEvent (metadata.getMessage()) });
            eventCalls.push_back (calls);
        }

        ++calls;
        samples += numSamples;
        return fault;
    }

    // The note discipline over every call so far; a failure names the first
    // call after which it no longer held.
    ::testing::AssertionResult keptNoteDiscipline() const
    {
        const auto whole = quillon::test::followsNoteDiscipline (events);
        if (whole)
            return whole;

        int good = -1, bad = calls - 1;
        while (bad - good > 1)
        {
            const auto middle = (good + bad) / 2;
            (quillon::test::followsNoteDiscipline (eventsUpToCall (middle)) ? good : bad) = middle;
        }

        return ::testing::AssertionFailure() << whole.message() << " (first wrong after call " << bad << ")";
    }

    // No note-on is left without its note-off.
    ::testing::AssertionResult endsWithNoNoteSounding() const
    {
        for (auto e = events.rbegin(); e != events.rend(); ++e)
        {
            if (e->event.type == Event::noteOff)
                break;
            if (e->event.type == Event::noteOn)
                return ::testing::AssertionFailure() << "note " << e->event.number << " on channel " << e->event.channel
                                                     << ", sent at sample " << e->sample << ", was never ended";
        }

        return ::testing::AssertionSuccess();
    }

    int calls = 0;
    long long samples = 0;
    double slowestCallSeconds = 0.0;
    std::vector<TimedEvent> events;

private:
    std::vector<TimedEvent> eventsUpToCall (int call) const
    {
        const auto end = std::upper_bound (eventCalls.begin(), eventCalls.end(), call);
        return { events.begin(), events.begin() + (end - eventCalls.begin()) };
    }

    std::vector<int> eventCalls; // the call each event came from
};
} // namespace fretlark::test
