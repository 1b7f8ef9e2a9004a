// The engine's fast per-sample path against the plain one kept in
// reference/, whose synth voice and tracker difference function are written
// the plain way: the same events at the same samples, and synth samples within
// 1e-5, on plucked strings, noise and MIDI keys, with a table of sounds.

#include "EngineTestSupport.h"
#include "PlainEngine.h"

#include <random>

namespace quillon::test
{
namespace
{

struct Sound
{
    const char* name;
    Controls controls;
};

// Builds the controls for one table row. Fields that are not parameters here keep the defaults of
// Controls, so rows differ from the default sound only in what they list. The arguments are
// positional and mostly floats, so a swapped pair would still compile.
Controls sound (int shape,
                int interval,
                float cutoff,
                float resonance,
                float filterEnv,
                float blend,
                float detune,
                float attack,
                float release,
                float drive,
                float glide)
{
    Controls c;
    c.shape = shape;
    c.intervalSemitones = interval;
    c.cutoffHz = cutoff;
    c.resonance = resonance;
    c.filterEnv = filterEnv;
    c.blend = blend;
    c.detuneCents = detune;
    c.attackMs = attack;
    c.releaseMs = release;
    c.drive = drive;
    c.glideMs = glide;
    return c;
}

// cases() picks rows 0, 2 and 3 by position for the other sample rates, so a row inserted before
// them changes which sounds are run there.
const Sound sounds[]{
    { "the default sound", Controls{} },
    { "a sub-octave saw bass", sound (0, -12, 650.0f, 0.25f, 0.5f, 0.3f, 6.0f, 4.0f, 150.0f, 0.4f, 18.0f) },
    { "a fifth above on the pulse", sound (1, 7, 850.0f, 0.45f, 0.6f, 0.35f, 5.0f, 2.0f, 120.0f, 0.2f, 12.0f) },
    { "an open resonant pulse with full drive",
      sound (1, 12, 9000.0f, 0.95f, 1.0f, 0.5f, 30.0f, 1.0f, 2000.0f, 1.0f, 0.0f) },
    { "a sine unison", sound (2, 0, 2000.0f, 0.12f, 0.15f, 0.45f, 0.0f, 2.0f, 120.0f, 0.1f, 8.0f) },
    { "a closed saw with slow attack and long glide",
      sound (0, 0, 70.0f, 0.0f, 0.0f, 1.0f, 0.0f, 500.0f, 20.0f, 0.0f, 300.0f) },
};

// Plucked strings across the range, a re-pick, a soft note and noise bursts,
// with silences between them.
std::vector<float> guitarInput (double rate)
{
    // About 3.6 s of input. The seeds are fixed, so a failure comes back at the same sample on the
    // next run.
    std::vector<float> input;
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // Growing the vector with zeros appends the silence.
    const auto silence = [&] (double seconds) { input.resize (input.size() + (size_t) (seconds * rate), 0.0f); };
    const auto pluck = [&] (double hz, float amplitude, double seconds, uint32_t seed)
    {
        // Each pluck starts a new string and cuts the previous one off. The second 110 Hz pluck,
        // at 0.8 after 0.3, is therefore a louder re-pick of a note that is still ringing.
        PluckedString string (hz, amplitude, rate, 0.996f, seed);
        for (int n = 0; n < (int) (seconds * rate); ++n)
            input.push_back (string.next());
    };

    pluck (82.41, 0.5f, 0.5, 1);
    pluck (110.0, 0.3f, 0.3, 2);
    pluck (110.0, 0.8f, 0.4, 3);
    silence (0.2);
    pluck (329.63, 0.05f, 0.4, 4);
    pluck (659.26, 0.6f, 0.3, 5);
    silence (0.1);

    for (int n = 0; n < (int) (0.3 * rate); ++n)
        input.push_back (0.4f * noise (random));

    silence (0.1);

    // Noise and silence alternate every 480 samples: at 48 kHz that is 10 ms each, ten short
    // bursts in 0.2 s. The stretch is counted in samples, so at 96 kHz it lasts 5 ms.
    for (int n = 0; n < (int) (0.2 * rate); ++n)
        input.push_back ((n / 480) % 2 == 0 ? 0.02f * noise (random) : 0.0f);

    pluck (196.0, 0.4f, 0.5, 6);
    silence (0.3);
    return input;
}

struct Run
{
    std::vector<TimedEvent> events;
    std::vector<float> synth;
};

// Both engines run the same sample in the order block processing gives;
// MIDI keys go down and up on their schedule in MIDI-input mode.
template <typename AnyEngine, typename Synth>
Run run (AnyEngine& engine, const Controls& controls, const std::vector<float>& input, Synth&& synthSample)
{
    // One template drives both engines, so they get identical calls in identical order. The synth
    // is passed in as a callable because the plain engine takes the controls with every sample,
    // while the fast one has them set beforehand.
    Run result;
    int now = 0;
    // The sink holds now by reference, so each event is stamped with the sample being processed
    // when it was sent.
    auto sink = [&] (const Event& e) { result.events.push_back ({ now, e }); };
    // At 48 kHz a key period is 7200 samples, and the key is let go after two thirds of it, at
    // sample 4800.
    const int keyPeriod = (int) (0.15 * engine.sampleRate);
    // 64 stands twice in a row on purpose; the release below depends on it.
    constexpr int keys[]{ 40, 52, 47, 64, 64, 71, 45, 83 };

    for (; now < (int) input.size(); ++now)
    {
        if (controls.source == 1)
        {
            const int key = keys[(now / keyPeriod) % 8];

            if (now % keyPeriod == 0)
                engine.pressKey (controls, key, 20 + (now / keyPeriod) * 37 % 107, sink);
            else if (now % keyPeriod == keyPeriod * 2 / 3 && key != keys[(now / keyPeriod + 1) % 8])
                engine.releaseKey (controls, key, sink);
        }

        engine.checkConfiguration (controls, sink);
        engine.midiOutputOff (controls, sink);
        engine.processSample (controls, input[(size_t) now], sink);
        result.synth.push_back (synthSample());
        engine.publish();
    }

    return result;
}

::testing::AssertionResult sameOutput (const Run& plain, const Run& fast)
{
    // Runs to the end of the longer list, so a missing or extra event counts as a difference. The
    // size checks come first in the condition and keep the comparisons after them from reading
    // past the shorter list.
    for (size_t i = 0; i < std::max (plain.events.size(), fast.events.size()); ++i)
    {
        if (i >= plain.events.size() || i >= fast.events.size() || plain.events[i].sample != fast.events[i].sample
            || ! (plain.events[i].event == fast.events[i].event))
            return ::testing::AssertionFailure()
                   << "event " << i << " differs: the plain path has "
                   << (i < plain.events.size() ? ::testing::PrintToString (plain.events[i].event) + " at sample "
                                                     + std::to_string (plain.events[i].sample)
                                               : std::string ("none"))
                   << ", the fast one "
                   << (i < fast.events.size() ? ::testing::PrintToString (fast.events[i].event) + " at sample "
                                                    + std::to_string (fast.events[i].sample)
                                              : std::string ("none"));
    }

    // The whole run is searched for the largest difference, so a failure shows how far apart the
    // two paths get and not just where they first part. Both runs have one synth sample per input
    // sample, so one index serves both.
    double largest = 0.0;
    size_t at = 0;

    for (size_t n = 0; n < plain.synth.size(); ++n)
        if (const double difference = std::abs ((double) plain.synth[n] - (double) fast.synth[n]); difference > largest)
        {
            largest = difference;
            at = n;
        }

    if (largest > 1.0e-5)
        return ::testing::AssertionFailure() << "synth samples differ by up to " << largest << " (sample " << at
                                             << ": plain " << plain.synth[at] << ", fast " << fast.synth[at] << ")";

    return ::testing::AssertionSuccess() << plain.events.size() << " events; synth samples within " << largest;
}

struct Case
{
    // Points into the sounds table, which lasts for the whole program, so cases can be copied
    // freely.
    const Sound* sound;
    int source;
    double rate;
};

// Found by GoogleTest through the argument's type, so a failing case is reported by sound, source
// and rate instead of as raw bytes.
void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.sound->name << (c.source == 1 ? " on MIDI keys" : " on the guitar") << " at " << c.rate << " Hz";
}

class EngineFastPath : public ::testing::TestWithParam<Case>
{
};

TEST_P (EngineFastPath, PlaysAsThePlainPathDoes)
{
    const auto& [s, source, rate] = GetParam();
    auto controls = s->controls;
    // The table's sounds are shared by both sources, so the source is set on this copy of the
    // controls.
    controls.source = source;
    controls.bends = true; // bend messages follow the pitch, so they show any difference in it
    const auto input = guitarInput (rate);

    plain::Engine plainEngine;
    plainEngine.prepare (rate);
    const auto plain = run (plainEngine, controls, input, [&] { return plainEngine.synthSample (controls); });

    Engine fastEngine;
    fastEngine.prepare (rate);
    // Set once, after prepare() and before the first sample. That is enough because the controls
    // do not change during a run.
    fastEngine.configureVoice (controls);
    const auto fast = run (fastEngine, controls, input, [&] { return fastEngine.synthSample(); });

    // Two empty event lists would compare as equal, so the plain run must first show that the
    // input plays something.
    EXPECT_GT (plain.events.size(), 10u) << "the input should play notes";
    EXPECT_TRUE (sameOutput (plain, fast));
}

// Six sounds on two sources give twelve cases at 48 kHz; with the three at other rates there are
// fifteen.
std::vector<Case> cases()
{
    std::vector<Case> result;

    // The loop takes each sound by reference because its address is stored; the address of a loop
    // copy would dangle.
    for (const auto& s : sounds)
        for (const int source : { 0, 1 })
            result.push_back ({ &s, source, 48000.0 });

    result.push_back ({ &sounds[0], 0, 44100.0 });
    result.push_back ({ &sounds[2], 0, 96000.0 });
    result.push_back ({ &sounds[3], 1, 96000.0 });
    return result;
}

// Test names must be unique within the suite. The rate is part of the name because the default
// sound on the guitar runs at both 48000 and 44100 Hz.
INSTANTIATE_TEST_SUITE_P (SoundsAndSources,
                          EngineFastPath,
                          ::testing::ValuesIn (cases()),
                          [] (const auto& c)
                          {
                              return testName (c.param.sound->name)
                                     + (c.param.source == 1 ? "OnMidiKeys" : "OnTheGuitar")
                                     + std::to_string ((int) c.param.rate);
                          });

} // namespace
} // namespace quillon::test
