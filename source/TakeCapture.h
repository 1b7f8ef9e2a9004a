#pragma once

#include "fretlark/transcription/FeatureAnalyser.h"
#include "fretlark/transcription/Transcriber.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// What the transcribed export needs of a take's guitar: the tracker's input
// while the take records, analysed into the transcription's features on a
// thread of its own. The features come in stretches, one for each run of
// recorded blocks, placed on the take's clock, so the notes found line up
// with the take's events.
//
// The audio thread only writes samples into a ring made when the processor
// is prepared and posts stretch marks; it never waits. The analysis thread
// drains both into a feature store whose room is reserved once, for
// capacitySeconds at any sample rate.
class TakeCapture
{
public:
    // Features are kept per millisecond, not per sample, so this holds at
    // every rate: about 27 MB of store, besides a ring of 8 s of input.
    static constexpr double defaultCapacitySeconds = 25.0 * 60.0;

    TakeCapture();
    ~TakeCapture();

    // Off for a processor that never exports a transcription (the
    // renderer), so it spends nothing on it; from the next prepare on.
    void setEnabled (bool shouldCapture) { enabled = shouldCapture; }

    // How much recorded time the store holds; a shorter one lets the tests
    // fill it. Any thread but the audio thread.
    void setCapacity (double seconds);
    double capacity() const { return capacitySeconds.load (std::memory_order_relaxed); }

    // Message thread, while no block runs. Makes the ring for this rate and,
    // the first time, the store, and starts the analysis thread. What was
    // captured stays; the next recorded block begins a stretch of its own.
    void prepare (double sampleRate);

    // Audio thread.
    void clear() noexcept; // the take was cleared
    void interrupt() noexcept { stretchEnded = true; } // the audio went on without us (a bypassed block)
    // Whether this block's samples are kept: only while recording, with room
    // for all of them. takeSeconds is the take's clock at the block's start.
    bool beginBlock (bool recording, double takeSeconds, int numSamples, int lowestNote, int highestNote) noexcept;
    void write (float tracked) noexcept { ring[(size_t) (written++ & ringMask)] = tracked; }
    void endBlock() noexcept { published.store (written, std::memory_order_release); }

    // One stretch's notes; their samples count from the stretch's start.
    struct Stretch
    {
        double sampleRate = 48000.0;
        double takeSeconds = 0.0; // where on the take's clock it begins
        std::vector<fretlark::transcription::Note> notes;
    };

    struct Transcription
    {
        std::vector<Stretch> stretches;
        double capturedSeconds = 0.0; // recorded time the features cover, from the take's start
        bool fellBehind = false; // the analysis could not keep up, and the capture ends early
        bool full = false; // the store is full, and the capture ends early
    };

    // Any thread but the audio thread: analyses what is still waiting, then
    // finds the notes of every stretch. The note range is each stretch's
    // own; the other settings are the caller's. progress hears the fraction
    // of the capture done.
    Transcription transcribe (const fretlark::transcription::Settings& settings,
                              const std::function<void (double fractionDone)>& progress);

    // Any thread but the audio thread: analyses what is waiting now.
    void analyseWaiting();

    // The memory the store and the ring hold, for the figures.
    size_t reservedBytes();

    // Recorded time the features cover so far; for the editor.
    double capturedSeconds() const { return covered.load (std::memory_order_acquire); }

private:
    struct Mark
    {
        enum Kind
        {
            begin, // a stretch begins here
            cleared, // everything before is gone
            end // the capture ends here until the next clear: the analysis fell behind
        };
        uint64_t position = 0; // samples written before it
        Kind kind = begin;
        double takeSeconds = 0.0, sampleRate = 48000.0;
        int lowestNote = 28, highestNote = 88;
    };

    struct StoredStretch
    {
        Mark mark;
        size_t firstFrame = 0, endFrame = 0, firstPitch = 0, endPitch = 0;
        int frameLength = 48;
        int64_t pitchDelay = 0, samples = 0;
    };

    // False, posting nothing, unless at least keepFree slots stay free after it.
    bool post (const Mark& mark, uint32_t keepFree) noexcept;
    void drain(); // with analysisLock held
    void apply (const Mark& mark);
    void feed (const float* samples, int count);
    void closeStretch();
    void analyseUntilStopped();

    bool enabled = true;

    // The audio thread's side.
    std::vector<float> ring;
    uint64_t ringMask = 0;
    uint64_t written = 0;
    bool stretchEnded = true, ended = false, clearOwed = false;
    double ringRate = 0.0;

    std::atomic<uint64_t> published { 0 }, consumed { 0 };
    static constexpr uint32_t markCount = 256;
    Mark marks[markCount];
    std::atomic<uint32_t> marksPosted { 0 }, marksTaken { 0 };

    // The analysis side, under analysisLock.
    std::mutex analysisLock;
    std::atomic<double> capacitySeconds { defaultCapacitySeconds };
    void makeRoom(); // for capacitySeconds, with analysisLock held
    fretlark::transcription::Features store;
    size_t frameRoom = 0, pitchRoom = 0;
    std::vector<StoredStretch> stretches;
    std::unique_ptr<fretlark::transcription::FeatureAnalyser> analyser;
    bool full = false, fellBehind = false;
    std::atomic<double> covered { 0.0 };

    std::mutex wakeLock;
    std::condition_variable wake;
    bool stopping = false;
    std::thread analysis;
};
