/*
 * Plays a random but seeded host against one processor and checks each audio call. Until enough
 * audio has passed or a check fails, the host repeats three steps: message-thread work such as
 * loading states, a possible release or new prepare, then one audio block with guitar and MIDI.
 * Meanwhile a second thread keeps moving parameters. After a run without failure, that thread has
 * stopped and a last silent block with a panic request must leave no note sounding. Counts
 * gathered on the way go into the report, while faults are raised as test failures.
 */
#include "SoakRun.h"

#include "AllocationCounter.h"
#include "AudioCallChecks.h"
#include "GuitarSignal.h"
#include "MidiBurst.h"
#include "PluginProcessor.h"
#include "SoakRandom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iomanip>
#include <sstream>
#include <thread>

namespace
{
using P = QuillonProcessor;
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// The audio buffers are allocated once for this many samples, so no block size may exceed it. The
// largest power of two drawn below, 1 << 12, is exactly this value.
constexpr int largestBlock = 4096;

// The rates hosts offer, and now and then any rate at all, a few below 8 kHz.
double chooseRate (SoakRandom& random)
{
    static const double common[] { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    if (random.chance (0.1))
        return random.real (4000.0, 192000.0);
    return common[random.integer (0, (int) std::size (common) - 1)];
}

// Host automation from a thread of its own while blocks run: mostly the sound
// controls a host automates, now and then any parameter but record, which
// the soak itself switches.
class AutomationThread
{
public:
    // The generator is local to the thread and has its own seed, so the thread's timing cannot
    // disturb the order of the host's random choices. The processor is held by reference and must
    // outlive the thread.
    AutomationThread (P& processor, uint32_t seed)
        : thread ([&processor, seed, this]
                  {
                      static const P::Parameter sound[] { P::shape, P::blend, P::detune, P::interval, P::cutoff,
                                                          P::resonance, P::filterEnv, P::attack, P::release, P::drive,
                                                          P::glide, P::mix, P::output, P::rate, P::tempo, P::bendRange,
                                                          P::transpose, P::bends, P::arp };
                      SoakRandom random (seed);
                      while (running.load())
                      {
                          // Nine draws in ten come from the table, the tenth from the whole
                          // parameter range. That range includes record, so the check below is
                          // still needed.
                          const auto parameter = random.chance (0.9)
                                                   ? sound[random.integer (0, (int) std::size (sound) - 1)]
                                                   : static_cast<P::Parameter> (random.integer (0, P::parameterCount - 1));
                          if (parameter != P::record)
                              processor.setNormalized (parameter, (float) random.real (0.0, 1.0));
                          // A pause of 0.05 to 2 ms lets changes land at varying points before,
                          // during and between audio calls.
                          std::this_thread::sleep_for (std::chrono::microseconds (random.integer (50, 2000)));
                      }
                  })
    {
    }

    ~AutomationThread() { stop(); }

    // Safe to call more than once: after the first join the thread is no longer joinable. The
    // destructor relies on this to end the thread before the members it uses go away.
    void stop()
    {
        running.store (false);
        if (thread.joinable())
            thread.join();
    }

private:
    // Declared before the thread because members are initialised in this order, and the thread
    // reads the flag as soon as it starts.
    std::atomic<bool> running { true };
    std::thread thread;
};

// Holds one processor and everything a run needs: the signal sources, the buffers, the saved
// states and the report. It is meant for a single run, since the counters and the failed flag are
// not reset.
class SoakHost
{
public:
    // Each random source gets a seed of its own derived from the run's. Seed 1 gives 8 and 9 here
    // and 10 for automation, seed 2 gives 15, 16 and 17, so neighbouring seeds do not share a
    // stream.
    SoakHost (uint32_t seedToRun, double seconds)
        : seed (seedToRun),
          secondsOfAudio (seconds),
          random (seed),
          guitar (seed * 7u + 1u),
          burst (seed * 7u + 2u),
          processor (std::make_unique<P>())
    {
        report.seed = seed;
        // Both buffers get their full size here, so blocks of any size up to the largest fit
        // without growing them.
        storage.setSize (2, largestBlock);
        bypassInput.setSize (2, largestBlock);
        // As much as the framework's VST3 wrapper reserves for its MIDI buffer.
        hostMidi.ensureSize (2048);
    }

    SoakReport run()
    {
        const auto start = Clock::now();
        processor->getStateInformation (savedStates[0]); // the defaults, to come back to
        // The first prepare chooses a layout as well, and it must come before automation and audio
        // start.
        prepare (true);

        {
            // Lives only as long as this scope. Its destructor joins the thread, so no parameter
            // moves any more when the final panic is checked.
            AutomationThread automation (*processor, seed * 7u + 3u);
            // Progress is measured in audio rather than calls, so blocks of zero samples do not
            // bring the end nearer.
            while (report.audioSeconds < secondsOfAudio && ! failed)
            {
                messageThreadWork();
                lifeCycle();
                call (blockSize(), false);
            }
        }

        // After a failure the closing checks are skipped, as they would only add messages that
        // follow from the first fault.
        if (! failed)
            finish();

        report.wallSeconds = secondsSince (start);
        report.calls = checks.calls;
        report.slowestCallSeconds = checks.slowestCallSeconds;
        report.generatedEvents = (long) checks.events.size();
        return report;
    }

private:
    std::string where() const
    {
        std::ostringstream text;
        text << "seed " << seed << ", audio call " << checks.calls << " (rerun with --seeds=" << seed << " --seconds-per-seed="
             << secondsOfAudio << "; host automation runs on its own thread, so its timing varies between runs)";
        return text.str();
    }

    // The failure is recorded without leaving the function, so the current pass runs on to its
    // end; the flag then stops the loop in run.
    void fail (const std::string& what)
    {
        ADD_FAILURE() << where() << ": " << what;
        failed = true;
    }

    // Without a new layout the channel counts stay as they were and only the rate and block size
    // are drawn again. A refused layout is reported, but the preparation still goes through.
    void prepare (bool newLayout)
    {
        if (newLayout)
        {
            inputs = random.integer (1, 2);
            outputs = random.integer (1, 2);
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
            layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
            if (! processor->setBusesLayout (layout))
                fail ("the processor refused " + std::to_string (inputs) + " in, " + std::to_string (outputs) + " out");
        }

        rate = chooseRate (random);
        // Powers of two from 16 to 4096.
        preparedBlockSize = 1 << random.integer (4, 12);
        processor->setRateAndBufferSizeDetails (rate, preparedBlockSize);
        processor->prepareToPlay (rate, preparedBlockSize);
        // Read back from the engine, so this must follow prepareToPlay. The guitar then runs at
        // the rate the engine works at, even if that differs from the rate asked for.
        guitar.setSampleRate (processor->engine.sampleRate);

        ++report.prepares;
        // The first prepare sets the lowest rate outright, so the value the field started with
        // cannot win the comparison.
        report.lowestRate = report.prepares == 1 ? rate : juce::jmin (report.lowestRate, rate);
        report.highestRate = juce::jmax (report.highestRate, rate);
    }

    // About one pass in a hundred prepares again. A new layout is set only after a release; with
    // the old layout the release comes half the time, so both orders that hosts use are covered.
    void lifeCycle()
    {
        if (random.chance (0.01))
        {
            const bool newLayout = random.chance (0.5);
            if (newLayout || random.chance (0.5))
            {
                processor->releaseResources();
                ++report.releases;
            }
            prepare (newLayout);
        }
        else if (random.chance (0.002))
        {
            // Some hosts release and carry on without preparing again.
            processor->releaseResources();
            ++report.releases;
        }

        // A bypassed stretch lasts 1 to 40 calls, and a new one cannot begin until the last has
        // run out.
        if (bypassedCallsLeft == 0 && random.chance (0.004))
            bypassedCallsLeft = random.integer (1, 40);
    }

    // Gives 2 % empty blocks, 48 % powers of two from 16 to 4096, 20 % the prepared size and 30 %
    // any size from 1 up. Most of these ignore the prepared size, so a processor prepared for 16
    // samples may well be handed 4096.
    int blockSize()
    {
        const auto pick = random.real (0.0, 1.0);
        if (pick < 0.02)
            return 0;
        if (pick < 0.5)
            return 1 << random.integer (4, 12);
        if (pick < 0.7)
            return preparedBlockSize;
        return random.integer (1, largestBlock);
    }

    // What the editor, the host and the user do between blocks on the message
    // thread: save and load states, choose sounds, learn, panic, clear, record.
    void messageThreadWork()
    {
        if (random.chance (0.01))
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            // Overwrites one of the six slots, so later loads can jump back to any of several
            // earlier moments.
            savedStates[(size_t) random.integer (0, (int) savedStates.size() - 1)] = state;
        }

        if (random.chance (0.006))
        {
            const auto& state = savedStates[(size_t) random.integer (0, (int) savedStates.size() - 1)];
            // Slots that nothing has been saved to are still empty; they are passed over and not
            // counted as loads.
            if (state.getSize() > 0)
            {
                processor->setStateInformation (state.getData(), (int) state.getSize());
                ++report.validStateLoads;
            }
        }

        if (random.chance (0.006))
        {
            const auto state = corruptedState();
            processor->setStateInformation (state.getData(), (int) state.getSize());
            ++report.corruptStateLoads;
        }

        if (random.chance (0.006))
        {
            // The range starts below zero on purpose of coverage: negative numbers are passed as
            // well as positive ones.
            processor->preset (random.integer (-2, 6));
            ++report.presets;
        }

        // Targets 0 to 3 match the four controllers read in learnedControllers; -1 lies outside
        // them. Like the two requests below, this is only left in an atomic and no audio call is
        // made here.
        if (random.chance (0.01))
            processor->learnTarget.store (random.integer (-1, 3), std::memory_order_release);
        if (random.chance (0.005))
            processor->panicRequest.store (true, std::memory_order_release);
        if (random.chance (0.005))
            processor->clearTakeRequest.store (true, std::memory_order_release);
        if (random.chance (0.01))
            processor->set (P::record, random.chance (0.6) ? 1.0f : 0.0f);
        if (random.chance (0.01))
            processor->set (P::source, random.chance (0.5) ? 1.0f : 0.0f);

        // Now and then a crowd of MIDI-input notes while recording, enough to fill the take.
        if (crowdedCallsLeft == 0 && random.chance (0.003))
        {
            processor->set (P::record, 1.0f);
            processor->set (P::source, 1.0f);
            // The next 4 to 12 calls each ask for 500 to 5000 events, so a crowd is between 2000
            // and 60000 events in all.
            crowdedCallsLeft = random.integer (4, 12);
        }
    }

    juce::MemoryBlock corruptedState()
    {
        juce::MemoryBlock state = savedStates[(size_t) random.integer (0, (int) savedStates.size() - 1)];
        // An empty slot is replaced by the current state, so the cases below have bytes to damage
        // and never index into an empty block.
        if (state.getSize() == 0)
            processor->getStateInformation (state);

        switch (random.integer (0, 4))
        {
            // Cuts the state off at a random length, from nothing at all up to its full size.
            case 0: state.setSize ((size_t) random.integer (0, (int) state.getSize())); break;
            case 1:
                // Changes one to eight bytes. The mask is never zero, so each step really alters
                // the byte it hits.
                for (int flips = random.integer (1, 8); --flips >= 0;)
                    static_cast<char*> (state.getData())[random.integer (0, (int) state.getSize() - 1)] ^= (char) random.integer (1, 255);
                break;
            case 2:
                // Keeps the length but replaces the whole content with random bytes.
                for (size_t i = 0; i < state.getSize(); ++i)
                    static_cast<char*> (state.getData())[i] = (char) random.bits();
                break;
            // Sets the size to one byte over 1 MiB, that is 1048577 bytes, and fills what is added
            // with zeros.
            case 3: state.setSize (1024 * 1024 + 1, true); break;
            default: state = stateWithOneBadValue (state); break;
        }

        return state;
    }

    // Well formed, but one parameter's value is not a number or outside its range.
    juce::MemoryBlock stateWithOneBadValue (const juce::MemoryBlock& valid)
    {
        juce::MemoryBlock result;
        // If the bytes do not parse as a state, the result stays empty and the caller loads an
        // empty block.
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize()))
        {
            static const char* const badValues[] { "nan", "inf", "-1e30", "1e30", "" };
            // With no child elements the index is held at 0, the lookup returns null and the state
            // is written back unchanged.
            if (auto* entry = xml->getChildElement (random.integer (0, juce::jmax (0, xml->getNumChildElements() - 1))))
                entry->setAttribute ("value", badValues[random.integer (0, (int) std::size (badValues) - 1)]);
            juce::AudioProcessor::copyXmlToBinary (*xml, result);
        }
        return result;
    }

    std::array<int, 4> learnedControllers() const
    {
        std::array<int, 4> learned {};
        // Counts up from ccX, so the four controller parameters must stay next to each other in
        // the enum. They are read afresh for each burst, since learning and state loads can change
        // them during the run.
        for (int target = 0; target < 4; ++target)
            learned[(size_t) target] = (int) processor->parameters.getRawParameterValue (P::id (static_cast<P::Parameter> (P::ccX + target)))->load();
        return learned;
    }

    // Makes one audio call: fills the buffer, adds MIDI, runs the processor and checks the result.
    // A silent call feeds zeros and no MIDI, which the closing panic needs.
    void call (int numSamples, bool silent)
    {
        // Input and output share the same channels, so the buffer needs the larger count: one in
        // and two out makes two channels.
        const auto channels = juce::jmax (inputs, outputs);
        // Refers to the memory in storage instead of owning any, so the processor works in place
        // on the host's buffer.
        juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), channels, numSamples);

        for (int n = 0; n < numSamples; ++n)
        {
            float left = 0.0f, right = 0.0f;
            if (! silent)
                guitar.next (left, right);
            buffer.setSample (0, n, left);
            // With mono input the second channel exists only for output and starts as silence.
            if (channels > 1)
                buffer.setSample (1, n, inputs > 1 ? right : 0.0f);
        }

        hostMidi.clear();
        const bool crowded = crowdedCallsLeft > 0;
        crowdedCallsLeft = juce::jmax (0, crowdedCallsLeft - 1);
        if (! silent && (crowded || random.chance (0.15)))
        {
            // A crowd always gets a large burst. Otherwise one burst in ten is large, which is
            // about 1.5 % of ordinary calls.
            const auto count = crowded || random.chance (0.1) ? random.integer (500, 5000) : random.integer (1, 30);
            burst.add (hostMidi, count, numSamples, learnedControllers());
            ++report.midiBursts;
            report.largestBurst = juce::jmax (report.largestBurst, count);
        }

        const bool bypassed = bypassedCallsLeft > 0;
        bypassedCallsLeft = juce::jmax (0, bypassedCallsLeft - 1);
        // The call overwrites the buffer, so the input is copied beforehand for passedThrough to
        // compare with.
        if (bypassed)
            for (int channel = 0; channel < channels; ++channel)
                bypassInput.copyFrom (channel, 0, buffer, channel, 0, numSamples);
        const bool takeWasFull = processor->takeFull();

        const auto start = Clock::now();
        // Counting surrounds the processor call alone, so allocations made while filling buffers
        // or building messages are not charged to it.
        fretlark::test::startCountingAllocations();
        if (bypassed)
            processor->processBlockBypassed (buffer, hostMidi);
        else
            processor->processBlock (buffer, hostMidi);
        const auto allocations = fretlark::test::stopCountingAllocations();
        const auto seconds = secondsSince (start);

        report.bypassedCalls += bypassed ? 1 : 0;
        // Counts the moment a take becomes full, not each call that finds it full.
        report.fullTakes += (! takeWasFull && processor->takeFull()) ? 1 : 0;
        // Uses the engine's own rate: 4096 samples at 8000 Hz add 0.512 s.
        report.audioSeconds += numSamples / processor->engine.sampleRate;

        std::ostringstream context;
        context << (bypassed ? "bypassed " : "") << numSamples << "-sample block at " << processor->engine.sampleRate << " Hz, "
                << inputs << " in, " << outputs << " out: ";

        // Bypassed, the host's own signal passes untouched, whatever it holds.
        const auto checkedOutputs = bypassed ? 0 : outputs;
        // The branches are tried in order and at most one fault is reported per call. A bypassed
        // call passes zero outputs here and has its samples compared with the saved input instead.
        if (const auto fault = checks.afterCall (buffer, checkedOutputs, hostMidi, seconds); ! fault.empty())
            fail (context.str() + fault);
        else if (const auto passed = passedThrough (buffer, channels); bypassed && ! passed.empty())
            fail (context.str() + passed);
        // The first two calls of a processor's life trade MIDI storage with
        // the host and enlarge the host's once; after that nothing allocates.
        else if (allocations > 0 && checks.calls > 2)
            fail (context.str() + "the call allocated " + std::to_string (allocations) + " times on the audio thread");
    }

    // Empty when each output channel holds the input of its channel, or the
    // mono input on both sides.
    std::string passedThrough (const juce::AudioBuffer<float>& buffer, int channels) const
    {
        // One input feeds every output; otherwise each output is compared with the input of the
        // same number. With two in and one out only the first channel is looked at.
        for (int channel = 0; channel < juce::jmin (channels, outputs); ++channel)
        {
            const auto source = inputs == 1 ? 0 : channel;
            // The comparison is exact, and two NaNs count as equal because a NaN never equals
            // itself.
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                if (const auto in = bypassInput.getSample (source, n), out = buffer.getSample (channel, n);
                    ! (juce::exactlyEqual (in, out) || (std::isnan (in) && std::isnan (out))))
                    return "bypassed output channel " + std::to_string (channel) + " sample " + std::to_string (n) + " is "
                           + std::to_string (out) + ", not its input " + std::to_string (in);
        }
        return {};
    }

    // The show ends with a panic: then no note may be left sounding, and the
    // whole run must have kept the note discipline.
    void finish()
    {
        processor->panicRequest.store (true, std::memory_order_release);
        // Any bypassed stretch is cut short so that the panic request meets an ordinary
        // processBlock call.
        bypassedCallsLeft = 0;
        // Silence and an empty MIDI buffer keep the host from giving the processor anything new to
        // play after the panic.
        call (256, true);

        // The events that came out and the processor's own record are checked separately, so a
        // note ended in one but not in the other is still noticed.
        EXPECT_TRUE (checks.keptNoteDiscipline()) << where();
        EXPECT_TRUE (checks.endsWithNoNoteSounding()) << where() << ", after the final panic";
        EXPECT_EQ (processor->midiOutput.soundingNote(), -1) << where() << ": the processor still counts a note as sounding";
    }

    const uint32_t seed;
    // The members up to the processor are initialised in the order they stand here; seed must come
    // first because the generators are built from it.
    const double secondsOfAudio;
    SoakRandom random;
    GuitarSignal guitar;
    MidiBurst burst;
    std::unique_ptr<P> processor;
    fretlark::test::AudioCallChecks checks;
    juce::AudioBuffer<float> storage, bypassInput;
    juce::MidiBuffer hostMidi;
    // Only the first slot is filled at the start of a run, with the default state; saves fill the
    // others as they happen.
    std::array<juce::MemoryBlock, 6> savedStates;
    SoakReport report;
    int inputs = 2, outputs = 2;
    double rate = 48000.0;
    int preparedBlockSize = 512;
    // Both counters hold the calls still to come in a bypassed stretch or a MIDI crowd. Each call
    // lowers them by one and they stop at zero, so the two can overlap.
    int bypassedCallsLeft = 0;
    int crowdedCallsLeft = 0;
    bool failed = false;
};
} // namespace

std::string SoakReport::summary() const
{
    std::ostringstream text;
    // A precision holds until the next one is set: one decimal for seconds, none for rates, two
    // for milliseconds. A slowest call of 0.00123 s prints as 1.23 ms.
    text << std::fixed << std::setprecision (1) << "seed " << seed << ": " << audioSeconds << " s of audio in " << wallSeconds
         << " s, " << calls << " calls (" << bypassedCalls << " bypassed), " << prepares << " prepares at "
         << std::setprecision (0) << lowestRate << ".." << highestRate << " Hz, " << releases << " releases, "
         << validStateLoads << " state loads, " << corruptStateLoads << " corrupt ones, " << presets << " presets, "
         << midiBursts << " MIDI bursts (largest " << largestBurst << "), " << generatedEvents << " generated events, "
         << fullTakes << " takes filled, slowest call " << std::setprecision (2) << slowestCallSeconds * 1000.0 << " ms";
    return text.str();
}

// Must run inside a test, because faults are raised as test failures and the returned report does
// not say whether the run passed.
SoakReport runSoak (uint32_t seed, double secondsOfAudio)
{
    return SoakHost (seed, secondsOfAudio).run();
}
