/*
 * Carries guitar samples from the audio thread into stored features, and on request turns those
 * into notes. beginBlock decides whether a block may go into the ring and posts marks where a
 * stretch begins, the capture ends or the take is cleared. drain, run by whichever thread holds
 * analysisLock, replays samples and marks in position order through feed and apply. Four atomic
 * counters tie the two sides together: published and marksPosted hand work over, consumed and
 * marksTaken give the room back. prepare has to run first, since without a ring no block is kept.
 */
#include "TakeCapture.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
using fretlark::transcription::Features;

// The analysis thread looks for new input this often while input comes, and
// less often while none does. A host rendering a hundred times faster than
// real time fills the ring's 8 s in 80 ms, so even the idle wait leaves room.
constexpr auto busyInterval = std::chrono::milliseconds (5);
constexpr auto idleInterval = std::chrono::milliseconds (50);
constexpr double ringSeconds = 8.0;

// Frames a second at the finest framing any rate of 8 kHz and up gives
// (44.1 kHz in 44-sample frames), with one stretch's padding to spare.
constexpr double mostFramesPerSecond = 1003.0;

// The length is a power of two so that position & ringMask finds a sample's slot. At 48 kHz,
// 384000 samples are wanted and 524288 are given.
uint64_t ringLengthFor (double sampleRate)
{
    uint64_t length = 1;
    while ((double) length < ringSeconds * sampleRate)
        length <<= 1;
    return length;
}
} // namespace

TakeCapture::TakeCapture() = default;

TakeCapture::~TakeCapture()
{
    {
        // Set under wakeLock, so the change can't fall between the analysis thread's test of
        // stopping and its sleep, where the notification would be missed until the interval ran
        // out.
        const std::scoped_lock hold (wakeLock);
        stopping = true;
    }
    wake.notify_all();
    if (analysis.joinable())
        analysis.join();
}

void TakeCapture::prepare (double sampleRate)
{
    {
        const std::scoped_lock hold (analysisLock);
        // Drained before the ring is touched: samples still waiting lie where the old mask put
        // them and would be lost with a new ring.
        drain();

        if (! enabled)
        {
            ring = {};
            ringMask = 0;
            return;
        }

        if (frameRoom == 0)
            makeRoom();

        // Everything written has been analysed, so a new ring starts empty
        // at the same position. Made at full length here, so the audio
        // thread never touches a page for the first time.
        const auto length = ringLengthFor (sampleRate);
        if (ring.size() != length)
        {
            ring.assign ((size_t) length, 0.0f);
            ringMask = length - 1;
        }
        ringRate = sampleRate;
    }

    stretchEnded = true;

    if (! analysis.joinable())
        analysis = std::thread ([this] { analyseUntilStopped(); });
}

void TakeCapture::setCapacity (double seconds)
{
    const std::scoped_lock hold (analysisLock);
    capacitySeconds.store (seconds, std::memory_order_relaxed);
    makeRoom();
}

void TakeCapture::makeRoom()
{
    // Reserved whole: the store then never grows while it fills, and its
    // pages are only taken from the system as the analysis reaches them.
    frameRoom = (size_t) std::ceil (capacitySeconds.load (std::memory_order_relaxed) * mostFramesPerSecond);
    pitchRoom = frameRoom / (size_t) store.framesPerPitch + 1;
    store.peaks.reserve (frameRoom);
    store.sharpness.reserve (frameRoom);
    store.brightness.reserve (frameRoom);
    store.pitch.reserve (pitchRoom);
    stretches.reserve (1024);
}

size_t TakeCapture::reservedBytes()
{
    const std::scoped_lock hold (analysisLock);
    return (store.peaks.capacity() + store.sharpness.capacity() + store.brightness.capacity() + ring.capacity())
               * sizeof (float)
           + store.pitch.capacity() * sizeof (Features::PitchFrame);
}

void TakeCapture::clear() noexcept { clearOwed = true; }

bool TakeCapture::post (const Mark& mark, uint32_t keepFree) noexcept
{
    const auto posted = marksPosted.load (std::memory_order_relaxed);
    // With 254 marks waiting, two slots are free: a begin (keepFree 2) is refused, while a clear
    // (1) and an end (0) still go in. The counters may wrap, as the unsigned difference stays
    // right and 256 divides their range.
    if (markCount - (posted - marksTaken.load (std::memory_order_acquire)) <= keepFree)
        return false;
    marks[posted % markCount] = mark;
    marksPosted.store (posted + 1, std::memory_order_release);
    return true;
}

bool TakeCapture::beginBlock (bool recording, double takeSeconds, int numSamples, int lowestNote, int highestNote) noexcept
{
    // A begin keeps room for a clear and an end behind it, and a clear for
    // an end, so the capture can always say where it stopped.
    if (clearOwed)
    {
        Mark mark;
        mark.position = written;
        mark.kind = Mark::cleared;
        if (! post (mark, 1))
            return false;
        // Reached only once the mark is in; until then clearOwed stays set, blocks are refused and
        // the next one tries again.
        clearOwed = false;
        ended = false;
        stretchEnded = true;
    }

    if (! recording || ring.empty())
    {
        // A pause ends the stretch, so recording on gets a mark with its own takeSeconds instead
        // of running on from the old samples.
        stretchEnded = true;
        return false;
    }
    if (ended)
        return false;

    Mark mark;
    mark.position = written;
    // The acquire pairs with drain's release, so slots counted as free have been read. A block is
    // kept whole or not at all: with 524000 samples waiting in a ring of 524288, a block of 512 is
    // refused.
    const auto waiting = written - consumed.load (std::memory_order_acquire);
    const bool roomInRing = waiting + (uint64_t) std::max (0, numSamples) <= ring.size();

    if (roomInRing && stretchEnded)
    {
        mark.kind = Mark::begin;
        mark.takeSeconds = takeSeconds;
        mark.sampleRate = ringRate;
        mark.lowestNote = lowestNote;
        mark.highestNote = highestNote;
        if (post (mark, 2))
        {
            stretchEnded = false;
            return true;
        }
    }
    else if (roomInRing)
    {
        return true;
    }

    mark.kind = Mark::end;
    post (mark, 0);
    ended = true;
    return false;
}

void TakeCapture::analyseUntilStopped()
{
    std::unique_lock<std::mutex> waiting (wakeLock);
    while (! stopping)
    {
        waiting.unlock();
        const auto before = consumed.load (std::memory_order_relaxed);
        analyseWaiting();
        const bool busy = consumed.load (std::memory_order_relaxed) != before;
        waiting.lock();
        wake.wait_for (waiting, busy ? busyInterval : idleInterval, [this] { return stopping; });
    }
}

void TakeCapture::analyseWaiting()
{
    const std::scoped_lock hold (analysisLock);
    drain();
}

void TakeCapture::drain()
{
    // published is read before the marks. A mark is posted before the samples behind it are
    // published, so when end covers those samples their mark is visible too, and none is fed to
    // the wrong stretch.
    const auto end = published.load (std::memory_order_acquire);
    auto position = consumed.load (std::memory_order_relaxed);

    for (;;)
    {
        const auto taken = marksTaken.load (std::memory_order_relaxed);
        const bool marked = taken != marksPosted.load (std::memory_order_acquire);
        const Mark* next = marked ? &marks[taken % markCount] : nullptr;
        const bool due = next != nullptr && next->position <= end;
        const auto until = due ? next->position : end;

        while (position < until)
        {
            const auto offset = position & ringMask;
            // A run across the ring's end is fed in two parts: from 524200 to 524400 in a ring of
            // 524288, first 88 samples, then 112 from slot 0.
            const auto count = (int) std::min<uint64_t> (until - position, ring.size() - offset);
            feed (ring.data() + offset, count);
            position += (uint64_t) count;
        }
        consumed.store (position, std::memory_order_release);

        if (! due)
            break;
        apply (*next);
        // Released after apply, because next points into the slot and the audio thread may
        // overwrite it from here on.
        marksTaken.store (taken + 1, std::memory_order_release);
    }
}

void TakeCapture::apply (const Mark& mark)
{
    // Any mark ends the open stretch, and this comes first: closeStretch needs stretches.back(),
    // which a clear removes.
    closeStretch();
    switch (mark.kind)
    {
        case Mark::cleared:
            store.peaks.clear();
            store.sharpness.clear();
            store.brightness.clear();
            store.pitch.clear();
            stretches.clear();
            full = fellBehind = false;
            covered.store (0.0, std::memory_order_release);
            break;

        case Mark::end:
            fellBehind = true;
            break;

        case Mark::begin:
        {
            // With no analyser, feed drops what follows, yet drain still consumes it, so the ring
            // keeps emptying.
            if (full || fellBehind)
                break;
            // Each stretch starts on a pitch frame's first envelope frame, so
            // its pitch frames keep their place against its envelope.
            const auto perPitch = (size_t) store.framesPerPitch;
            if (store.peaks.size() % perPitch != 0)
            {
                if (store.peaks.size() + perPitch > frameRoom || store.pitch.size() + 1 > pitchRoom)
                {
                    full = true;
                    break;
                }
                // If a pitch frame spanned 10 envelope frames, a stretch closed at 23 would be
                // padded to 30. Its endFrame is already 23, so the padding belongs to no stretch.
                while (store.peaks.size() % perPitch != 0)
                {
                    store.peaks.push_back (0.0f);
                    store.sharpness.push_back (0.0f);
                    store.brightness.push_back (0.0f);
                }
                store.pitch.emplace_back();
            }

            analyser = std::make_unique<fretlark::transcription::FeatureAnalyser> (
                mark.sampleRate, mark.lowestNote, mark.highestNote, store);
            StoredStretch stretch;
            stretch.mark = mark;
            stretch.firstFrame = stretch.endFrame = store.peaks.size();
            stretch.firstPitch = stretch.endPitch = store.pitch.size();
            stretch.frameLength = store.frameLength;
            stretch.pitchDelay = store.pitchDelay;
            stretches.push_back (stretch);
            break;
        }
    }
}

void TakeCapture::feed (const float* samples, int count)
{
    if (analyser == nullptr)
        return;

    // The frames these samples may end, a partly filled one included, and
    // the pitch frames those bring; what does not fit waits for nothing.
    auto& stretch = stretches.back();
    const auto frameLength = (size_t) stretch.frameLength;
    const auto perPitch = (size_t) store.framesPerPitch;
    const auto framesLeft = std::min (frameRoom - std::min (frameRoom, store.peaks.size()),
                                      (pitchRoom - std::min (pitchRoom, store.pitch.size())) * perPitch);
    // One frame is held back for samples already in a partly filled frame. With 5 frames of 48
    // samples left, 192 samples fit; of 256 offered, the last 64 are dropped and the store counts
    // as full.
    const auto fitting = (int) std::min<size_t> ((size_t) count, framesLeft > 1 ? (framesLeft - 1) * frameLength : 0);

    analyser->push (samples, fitting);
    stretch.samples += fitting;
    if (fitting < count)
    {
        full = true;
        closeStretch();
    }
    covered.store (stretch.mark.takeSeconds + (double) stretch.samples / stretch.mark.sampleRate, std::memory_order_release);
}

void TakeCapture::closeStretch()
{
    if (analyser == nullptr)
        return;
    stretches.back().endFrame = store.peaks.size();
    stretches.back().endPitch = store.pitch.size();
    analyser.reset();
}

TakeCapture::Transcription TakeCapture::transcribe (const fretlark::transcription::Settings& settings,
                                                    const std::function<void (double fractionDone)>& progress)
{
    struct Copied
    {
        Features features;
        Mark mark;
    };
    std::vector<Copied> copies;
    Transcription result;

    {
        // Only the copying happens under analysisLock; findNotes works on the copies, so a long
        // search does not hold up the analysis thread and let the ring run full.
        const std::scoped_lock hold (analysisLock);
        drain();

        copies.reserve (stretches.size());
        for (size_t i = 0; i < stretches.size(); ++i)
        {
            const auto& stretch = stretches[i];
            // The stored end of an open stretch is still its start, so the store's present size is
            // used for it.
            const bool open = analyser != nullptr && i + 1 == stretches.size();
            const auto endFrame = open ? store.peaks.size() : stretch.endFrame;
            const auto endPitch = open ? store.pitch.size() : stretch.endPitch;

            Copied copy;
            copy.mark = stretch.mark;
            auto& features = copy.features;
            features.sampleRate = stretch.mark.sampleRate;
            features.frameLength = stretch.frameLength;
            features.framesPerPitch = store.framesPerPitch;
            features.pitchDelay = stretch.pitchDelay;
            const auto from = (std::ptrdiff_t) stretch.firstFrame, to = (std::ptrdiff_t) endFrame;
            features.peaks.assign (store.peaks.begin() + from, store.peaks.begin() + to);
            features.sharpness.assign (store.sharpness.begin() + from, store.sharpness.begin() + to);
            features.brightness.assign (store.brightness.begin() + from, store.brightness.begin() + to);
            features.pitch.assign (store.pitch.begin() + (std::ptrdiff_t) stretch.firstPitch,
                                   store.pitch.begin() + (std::ptrdiff_t) endPitch);
            copies.push_back (std::move (copy));
        }
        result.capturedSeconds = covered.load (std::memory_order_relaxed);
        result.fellBehind = fellBehind;
        result.full = full;
    }

    size_t framesDone = 0, framesInAll = 0;
    for (const auto& copy : copies)
        framesInAll += copy.features.peaks.size();

    for (auto& copy : copies)
    {
        // The notes are sought in the range the stretch was analysed with, even if the caller's
        // settings have changed since.
        auto stretchSettings = settings;
        stretchSettings.lowestNote = copy.mark.lowestNote;
        stretchSettings.highestNote = copy.mark.highestNote;

        Stretch stretch;
        stretch.sampleRate = copy.mark.sampleRate;
        stretch.takeSeconds = copy.mark.takeSeconds;
        stretch.notes = fretlark::transcription::findNotes (copy.features, stretchSettings);
        framesDone += copy.features.peaks.size();
        copy.features = {};
        // Stretches without notes are left out, so an empty list means that no notes were found at
        // all.
        if (! stretch.notes.empty())
            result.stretches.push_back (std::move (stretch));
        if (progress)
            progress (framesInAll > 0 ? (double) framesDone / (double) framesInAll : 1.0);
    }
    return result;
}
