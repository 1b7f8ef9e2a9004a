#pragma once

#include "fretlark/engine/PitchTracker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

namespace quillon
{

// The monophonic note engine: turns tracked pitches or incoming notes into
// notes, MIDI events and the synth voice's glide target. It keeps the voice's
// state too, since a note starts, glides and silences the voice; the voice's
// per-sample step is the Engine's, and the plain reference's, which checks it.
class NoteEngine
{
public:
    // Every engine-relevant parameter, converted to engine units, as the audio
    // thread copies it once per block. The defaults describe the default
    // parameter set.
    struct Controls
    {
        float inputGain = 1.0f;
        float gateLevel = 0.004f;
        float confidence = 0.88f;
        float sensitivity = 1.5f;
        int lowestNote = 28;
        int highestNote = 88;
        int source = 0;
        int channel = 1;
        int transpose = 0;
        int bendRange = 2;
        bool midiOut = true;
        bool bends = false;
        bool hold = false;
        bool arp = false;
        int shape = 0;
        int intervalSemitones = 0;
        int rate = 1;
        float blend = 0.5f;
        float detuneCents = 8.0f;
        float cutoffHz = 1200.0f;
        float resonance = 0.25f;
        float filterEnv = 0.5f;
        float attackMs = 5.0f;
        float releaseMs = 180.0f;
        float drive = 0.2f;
        float glideMs = 20.0f;
        float mix = 1.0f;
        float outputGain = 0.5f;
        float tempoBpm = 120.0f;
    };

    // One generated MIDI event; the take stores these four integers as they are.
    struct Event
    {
        enum Type : int32_t
        {
            noteOn = 0,
            noteOff = 1,
            pitchBend = 2,
            controller = 3
        };

        int32_t type, channel, number, value;
    };

    NoteEngine();

    static constexpr int centreBend = 8192;
    static constexpr int arpeggio[4] { 0, 7, 12, 7 }; // root, fifth, octave, fifth

    // Returns the engine to silence at the given rate, sending nothing: a note
    // still sounding is the caller's to end. The published values are left to
    // the caller as well.
    void prepare (double newSampleRate);

    // Moves the synth and the MIDI output to inputNote (set it first).
    template <typename Sink> void start (const Controls& controls, bool restartArp, Sink&& sink);

    // Sends the note-on for playingNote when MIDI output is on.
    template <typename Sink> void emitOn (const Controls& controls, Sink&& sink);

    // Ends the current note.
    template <typename Sink> void release (Sink&& sink);

    // Ends any note and clears the note state; a panic also suspends tracking
    // until the guitar has fallen quiet.
    template <typename Sink> void reset (Sink&& sink, bool panic);

    // A key of the MIDI input goes down: it sounds at once with its velocity.
    template <typename Sink> void pressKey (const Controls& controls, int note, int velocity, Sink&& sink);

    // A key goes up: the most recently pressed key still down sounds again;
    // with none left the note ends, unless hold keeps it.
    template <typename Sink> void releaseKey (const Controls& controls, int note, Sink&& sink);

    // Resets when source, channel, transpose, bend range, arp or bends changed.
    template <typename Sink> void checkConfiguration (const Controls& controls, Sink&& sink);

    // Ends the MIDI note (not the synth's) while MIDI output is switched off.
    template <typename Sink> void midiOutputOff (const Controls& controls, Sink&& sink);

    // The note engine's work for one limited, gained input sample.
    template <typename Sink> void processSample (const Controls& controls, float x, Sink&& sink);

    // The same, with a given analysis standing in for the tracker's, so the
    // note decision can be driven by exact pitches.
    template <typename Sink>
    void processSample (const Controls& controls, float x, const PitchTracker::Result& analysis, Sink&& sink);

    // The pitch-bend-range message: the six controller events that tell a
    // receiver on this channel how far a full wheel bends.
    template <typename Sink> static void bendRangeMessage (int channel, int bendRange, Sink&& sink);

    // The note level (0.05 .. 1) that a pick peaking at this input level gets,
    // and the MIDI velocity of a level; offline transcription shares the curve.
    static float pickStrength (float sensitivity, float peak);
    static int velocityOf (float level);

    // Stores the note and its velocity for the editor.
    void publish();

    // Status for the editor: written by the audio thread with release order.
    std::atomic<int> publishedNote { -1 };
    std::atomic<int> publishedVelocity { 0 };
    std::atomic<int> publishedOutputNote { -1 };
    std::atomic<float> publishedConfidence { 0.0f };

    PitchTracker tracker;
    double sampleRate = 48000.0;

    double phase1 = 0.0, phase2 = 0.0;
    double filterG = 0.1, filterK = 1.0, filterA1 = 0.9;
    double filterS1 = 0.0, filterS2 = 0.0;
    double arpPhase = 0.0;

    int inputNote = -1;
    int outputNote = -1;
    int outputChannel = 1;
    int playingNote = -1;
    int candidateNote = -1;
    int candidateCount = 0;
    int quietSamples = 0;
    int unvoicedSamples = 0;
    int onsetSamples = 0;
    int arpStep = 0;
    int lastBend = centreBend;
    int bendCounter = 0;
    int filterCounter = 0;
    int lastSource = -1, lastChannel = 1, lastTranspose = 0, lastBendRange = 2;

    bool gate = false;
    bool onset = false;
    bool lastArp = false, lastBends = false;
    bool awaitQuiet = false;
    int quietWait = 0;

    float pitchOffset = 0.0f;
    float noteLevel = 0.7f;
    float fastLevel = 0.0f;
    float slowLevel = 0.0f;
    float peakLevel = 0.0f;
    float envelope = 0.0f;
    float playedLevel = 0.7f; // noteLevel as the voice plays it, gliding after a change
    float playedGain = 0.0f; // envelope x playedLevel of the voice's last sample
    float currentHz = 110.0f, targetHz = 110.0f;
    float wheelBend = 0.0f;

    int heldVelocity[128] {};
    uint64_t pressOrder[128] {};
    uint64_t pressCounter = 0;
    int sentBendRange[16] {};

protected:
    // 1 - exp (-1 / (rate * seconds)): a one-pole follower's coefficient.
    static float smoothing (double rate, double seconds);

private:
    enum class Decision
    {
        ignore, // leave the note and its offset alone
        follow, // same note: follow the pitch around it
        change  // start the analysed note
    };

    template <typename Sink> void releaseOutput (Sink& sink);
    template <typename Sink> void announceBendRange (const Controls& controls, Sink& sink);
    template <typename Analyse, typename Sink>
    void runSample (const Controls& controls, float x, Analyse&& analyse, Sink& sink);
    template <typename Analyse, typename Sink>
    void decideGuitarNote (const Controls& controls, Analyse& analyse, Sink& sink);
    template <typename Sink> void judgeAnalysis (const Controls& controls, const PitchTracker::Result& r, Sink& sink);
    template <typename Sink> void checkMidiKeys (const Controls& controls, Sink& sink);
    template <typename Sink> void testRelease (const Controls& controls, Sink& sink);
    template <typename Sink> void keepNoteSounding (const Controls& controls, Sink& sink);
    template <typename Sink> void stepArpeggio (const Controls& controls, Sink& sink);
    template <typename Sink> void followBend (const Controls& controls, Sink& sink);

    static float noteFrequency (float note);
    static int roundLimited (float value, int lowest, int highest);
    static void countUp (int& counter, int step);

    void followInputLevels (float x);
    void waitForQuiet (const Controls& controls);
    void detectOnset (const Controls& controls);
    void countQuiet (const Controls& controls);
    Decision decide (const Controls& controls, float pitch, int note, int confirmations) const;
    bool isQuiet (const Controls& controls) const;
    float playedOffset (const Controls& controls) const;
    int arpeggioOffset (const Controls& controls) const;
    float pickLevel (const Controls& controls) const;
    int velocity() const;
    double arpeggioStepLength (const Controls& controls) const;
    void updateRateConstants();
    void updateGlideTarget (const Controls& controls);

    // The input followers' coefficients, which the rate alone fixes.
    float fastAttack = 0.0f, fastRelease = 0.0f, slowFollower = 0.0f;

    // The last glide target's pitch and frequency, so a steady pitch costs no
    // exponential per sample.
    float glidePitch = std::numeric_limits<float>::quiet_NaN();
    float glidePitchHz = 0.0f;
};

} // namespace quillon

#include "fretlark/engine/EngineNotes.h"
#include "fretlark/engine/EngineSampleSteps.h"
