#pragma once

// The engine's per-sample path written the plain way: the input followers,
// the note engine's small steps and the synth voice as they were before their
// per-sample work was made fast, kept word for word as the reference that the
// fast path is checked against. The note logic that produces the events is the
// real engine's own (EngineNotes.h), compiled for this class, so only the fast
// path is checked here; the note engine's behaviour is held by its own tests. A
// change of the per-sample path's behaviour belongs here as well.

#include "Engine.h"

#include <atomic>
#include <cstdint>

namespace quillon::plain
{

// The monophonic note engine: turns tracked pitches or incoming notes into
// notes, MIDI events and the synth voice's glide target.
class Engine
{
public:
    // The same snapshot and events as the real engine's, so both run on one
    // input and their output compares directly.
    using Controls = quillon::Engine::Controls;
    using Event = quillon::Engine::Event;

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

    // The pitch-bend-range message, as the real engine's.
    template <typename Sink> static void bendRangeMessage (int channel, int bendRange, Sink&& sink);

    // The synth voice: one mono sample.
    float synthSample (const Controls& controls);

    // Stores the note and its velocity for the editor.
    void publish();

    // Advances phase by hz and returns one band-limited sample: 1 pulse,
    // 2 sine, anything else saw.
    float oscillator (double& phase, float hz, int shape);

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

private:
    // 1 - exp (-1 / (rate * seconds)) as a float, recomputed only when the rate
    // or the time differs from the previous call.
    class Smoothing
    {
    public:
        float coefficient (double rate, double seconds);

    private:
        double lastRate = 0.0, lastSeconds = 0.0;
        float value = 0.0f;
    };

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
    void updateGlideTarget (const Controls& controls);
    void followEnvelope (const Controls& controls);
    void followNoteLevel();
    void glide (const Controls& controls);
    void updateFilterCoefficients (const Controls& controls);
    float filter (float w);

    Smoothing fastAttack, fastRelease, slowFollower;
    Smoothing envelopeAttack, envelopeRelease, glideFollower, levelFollower;
};

#include "EngineNotes.h"

} // namespace quillon::plain
