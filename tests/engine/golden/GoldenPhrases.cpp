/*
 * Supplies the phrases, renders them to audio and records what the engine makes of that audio.
 * goldenPhrases holds the notes, play steps one string through them sample by sample, and
 * engineEvents feeds the result to an engine and stamps each event with its sample index. play
 * needs at least one pluck and takes them in list order, so their start times must ascend.
 */
#include "GoldenPhrases.h"

#include "PluckedString.h"

#include <algorithm>
#include <cmath>

namespace quillon::test
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Equal temperament from note 69 at 440 Hz, with fractions allowed so that bends fall between
// notes: 57 gives 220 Hz.
double frequencyOf (double note) { return 440.0 * std::exp2 ((note - 69.0) / 12.0); }

// The pitch a note's moves have reached this far into it, in semitones.
double pitchMove (const Pluck& p, double into)
{
    // The part of the move done so far, 0 to 1. Without a bendOver it stays 0, which also avoids a
    // division by zero. With bendAfter 0.30 and bendOver 0.25, a bend of 2 has reached 1 semitone
    // at 0.425 seconds.
    const double done = p.bendOver > 0.0 ? std::clamp ((into - p.bendAfter) / p.bendOver, 0.0, 1.0) : 0.0;
    // The bend glides, while truncation makes the slide move in whole frets: a slide of 3 is at
    // fret 1 halfway through and reaches 3 only at the end.
    double semitones = p.bend * done + std::trunc (p.slide * done);

    // The sine's phase counts from bendAfter, so the vibrato starts at zero and the pitch doesn't
    // jump.
    if (p.vibrato > 0.0 && into > p.bendAfter)
        semitones += p.vibrato * std::sin (2.0 * pi * p.vibratoHz * (into - p.bendAfter));

    return semitones;
}

Engine::Controls withBends()
{
    Engine::Controls c;
    c.bends = true;
    return c;
}

Engine::Controls transposedOnChannel3()
{
    Engine::Controls c;
    c.transpose = 12;
    c.channel = 3;
    return c;
}

Engine::Controls arpeggiated()
{
    Engine::Controls c;
    c.arp = true;
    return c;
}

// Eight bars' worth of sixteenths at 140 beats a minute, accented on the beat.
std::vector<Pluck> sixteenths()
{
    constexpr int notes[]{ 45, 48, 50, 52, 55, 52, 50, 48 };
    constexpr double step = 60.0 / 140.0 / 4.0;
    std::vector<Pluck> result;

    // A step is about 0.107 seconds and a note rings for 0.102 of it, so each is damped just
    // before the next. The eight notes are played twice.
    for (int i = 0; i < 16; ++i)
        result.push_back ({ 0.3 + i * step, notes[i % 8], 0.95 * step, i % 4 == 0 ? 0.9f : 0.5f });

    return result;
}
} // namespace

const std::vector<GoldenPhrase>& goldenPhrases()
{
    // Built on the first call and kept, so the returned reference stays valid. The plucks are
    // filled by position: after strength come legato, muted, bend, slide, bendAfter, bendOver,
    // vibrato and vibratoHz.
    static const std::vector<GoldenPhrase> phrases{
        { "chromatic-E2",
          48000.0,
          {},
          { { 0.300, 40, 0.207, 0.62f },
            { 0.532, 41, 0.207, 0.41f },
            { 0.758, 42, 0.207, 0.88f },
            { 0.991, 43, 0.207, 0.55f },
            { 1.219, 44, 0.207, 0.97f },
            { 1.452, 45, 0.207, 0.36f },
            { 1.681, 46, 0.207, 0.74f },
            { 1.908, 47, 0.207, 0.50f } } },
        { "legato",
          44100.0,
          {},
          { { 0.30, 52, 0.50, 0.80f },
            { 0.50, 54, 0.30, 0.60f, true },
            { 0.80, 55, 0.35, 0.50f, true },
            { 1.20, 57, 0.40, 0.70f },
            { 1.40, 59, 0.30, 0.50f, true },
            { 1.70, 57, 0.40, 0.40f, true },
            { 2.30, 64, 0.50, 0.90f } } },
        { "sixteenths-140bpm", 48000.0, {}, sixteenths() },
        { "bends-and-vibrato",
          48000.0,
          withBends(),
          { { 0.30, 55, 1.30, 0.85f, false, false, 2.0, 0, 0.30, 0.25 },
            { 1.90, 62, 1.20, 0.70f, false, false, 0.0, 0, 0.25, 0.0, 0.3, 5.5 },
            { 3.40, 57, 0.80, 0.60f, false, false, 1.0, 0, 0.20, 0.15 } } },
        { "slides-and-jumps-transposed",
          48000.0,
          transposedOnChannel3(),
          { { 0.30, 50, 0.90, 0.80f, false, false, 0.0, 3, 0.30, 0.30 },
            { 1.40, 40, 0.40, 0.90f },
            { 1.85, 76, 0.40, 0.60f },
            { 2.30, 45, 0.50, 0.70f } } },
        { "repicks-and-palm-mutes",
          48000.0,
          {},
          { { 0.30, 52, 0.25, 0.50f },
            { 0.48, 52, 0.25, 0.90f },
            { 0.66, 52, 0.25, 0.40f },
            { 0.84, 52, 0.25, 0.80f },
            { 1.20, 40, 0.12, 0.70f, false, true },
            { 1.35, 40, 0.12, 0.70f, false, true },
            { 1.50, 40, 0.12, 0.70f, false, true },
            { 1.65, 40, 0.12, 0.70f, false, true },
            { 1.80, 47, 0.12, 0.70f, false, true } } },
        { "arpeggiated-line-at-96k",
          96000.0,
          arpeggiated(),
          { { 0.30, 45, 1.40, 0.80f }, { 1.80, 52, 1.00, 0.70f }, { 3.00, 48, 0.90, 0.90f } } },
    };

    return phrases;
}

std::vector<float> play (const GoldenPhrase& phrase)
{
    const double rate = phrase.rate;
    const auto& plucks = phrase.plucks;
    const auto& last = plucks.back();
    // The last pluck alone sets the length: one at 3.00 that rings for 0.90 gives 4.40 seconds,
    // about 422,400 samples at 96 kHz.
    const auto length = (size_t) ((last.start + last.rings + 0.5) * rate);

    fretlark::pluck::PluckedString string (rate, 70.0);
    std::vector<float> samples;
    samples.reserve (length);
    size_t next = 0;
    const Pluck* ringing = nullptr;

    for (size_t n = 0; n < length; ++n)
    {
        const double t = (double) n / rate;

        // At most one pluck starts on a sample. It replaces the ringing one even if that had time
        // left, as when a legato note comes in early.
        if (next < plucks.size() && t >= plucks[next].start)
        {
            // next has moved on before it is passed to the string below, so the first pluck passes
            // 1.
            ringing = &plucks[next++];
            const auto hz = frequencyOf (ringing->note);
            // Set again for every pluck, since damping the previous note may have left the very
            // short decay in place.
            string.setDecay (ringing->muted ? 0.25 : 3.0);

            if (ringing->legato)
                string.fret (hz, ringing->strength, (uint32_t) next);
            else
                string.pluck (hz, ringing->strength, (uint32_t) next, ringing->muted);
        }

        if (ringing != nullptr)
        {
            const double into = t - ringing->start;

            if (into >= ringing->rings)
            {
                // Clearing ringing makes this happen once a note and ends the pitch updates, while
                // the string is still sampled so that its tail is heard.
                string.setDecay (0.03);
                ringing = nullptr;
            }
            else
            {
                string.setFrequency (frequencyOf (ringing->note + pitchMove (*ringing, into)));
            }
        }

        samples.push_back (string.next());
    }

    return samples;
}

std::vector<TimedEvent> engineEvents (const GoldenPhrase& phrase)
{
    const auto input = play (phrase);
    const auto& controls = phrase.controls;

    // A new engine for each call, so no phrase depends on the one before it.
    Engine engine;
    engine.prepare (phrase.rate);
    engine.configureVoice (controls);

    std::vector<TimedEvent> events;
    int now = 0;
    // now is captured by reference, so an event gets the index of the sample being processed when
    // it is emitted.
    auto sink = [&events, &now] (const Engine::Event& e) { events.push_back ({ now, e }); };

    for (; now < (int) input.size(); ++now)
    {
        // The calls keep the order of the per-sample loop in the plain processBlock; changing it
        // could change the events.
        engine.checkConfiguration (controls, sink);
        engine.midiOutputOff (controls, sink);
        engine.processSample (controls, std::clamp (input[(size_t) now] * controls.inputGain, -4.0f, 4.0f), sink);
        // The audio is dropped, as only the events are wanted.
        engine.synthSample();
        engine.publish();
    }

    return events;
}

} // namespace quillon::test
