#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Engine.h"
#include "MidiReservePool.h"
#include "TakeCapture.h"
#include "TrackedInput.h"
#include "UnfedSecondInput.h"

#include <array>
#include <atomic>
#include <cstdint>

// Fretlark's audio processor: owns the parameters, the engine, the MIDI output
// bookkeeping, the take and the requests and status values the editor uses.
class QuillonProcessor : public juce::AudioProcessor,
                         private juce::AudioProcessorListener
{
public:
    // The parameters in the order the processor adds them. The LV2 bundle's
    // control ports follow that order too: each parameter's port index is the
    // wrapper's fixed ports plus its place here. Moving one renumbers the
    // ports that hosts hold, so a new parameter goes at the end.
    enum Parameter
    {
        inputGain,
        threshold,
        confidence,
        sensitivity,
        lowest,
        highest,
        inputChannel,
        source,
        midiOut,
        channel,
        transpose,
        bends,
        bendRange,
        shape,
        blend,
        detune,
        interval,
        cutoff,
        resonance,
        filterEnv,
        attack,
        release,
        drive,
        glide,
        mix,
        output,
        arp,
        rate,
        tempo,
        hold,
        record,
        ccX,
        ccY,
        ccHold,
        ccPanic,
        parameterCount
    };

    QuillonProcessor();
    ~QuillonProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    // The host starts the plug-in afresh.
    void reset() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    // Saved state: the 35 parameter values, applied only as a whole.
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Applies factory sound 0..4 (limited to that range).
    void preset (int index);
    // The factory sound whose values are all in force, or -1 for none.
    int soundInForce() const;

    // Writes the take as a Standard MIDI File; false with a reason on failure.
    bool exportMidi (const juce::File& file, juce::String& error) const;
    // The tempo the take's file is written at: the one in force as it began.
    double takeBpm() const { return takeTempo.load (std::memory_order_acquire); }

    // Writes the notes the offline transcription finds in the guitar recorded
    // with the take, on the take's clock, tempo and resolution; false with a
    // reason on failure. notice tells a user, on success, when the notes end
    // before the take does. Any thread but the audio thread; a long take
    // takes seconds, and progress hears how far it is.
    bool exportTranscribedMidi (const juce::File& file,
                                juce::String& error,
                                juce::String& notice,
                                const std::function<void (double fractionDone)>& progress = {});

    // Whether any guitar has been captured for a transcribed export.
    bool hasCapturedTake() const;

    // Whether the take holds events that no export has written since the take
    // last changed, so clearing it or quitting would lose them; the editor
    // tells it of each export written and each clear. Message thread.
    bool takeNeedsExport() const;
    void takeWasExported (int eventsWritten) { exportedTakeCount = eventsWritten; }
    void takeWasCleared() { exportedTakeCount = 0; }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();
    static const char* id (Parameter parameter);

    // Plain value in the parameter's own units; out-of-range values land on the ends.
    void set (Parameter parameter, float plainValue);
    // Normalised value, limited to 0..1.
    void setNormalized (Parameter parameter, float normalisedValue);
    float normalized (Parameter parameter) const;

    // The per-block snapshot of the parameters in engine units.
    quillon::Engine::Controls controls() const;

    // What the tracker hears of the input under these controls, by the
    // inputChannel choice.
    fretlark::TrackedInput trackedInput (const quillon::Engine::Controls& blockControls) const;
    // The block's peak, after the input gain, of the channel the choice
    // leaves out; 0 when it leaves none out.
    float otherInputPeak (const juce::AudioBuffer<float>& buffer, int numInputs, float gain) const;

    quillon::Engine engine;
    juce::AudioProcessorValueTreeState parameters;

    static constexpr int maxTakeEvents = 16384;

    // One recorded event. Every field is atomic, so the editor and the export
    // can read entries below takeCount while the audio thread appends.
    struct TakeEntry
    {
        struct AtomicEvent
        {
            std::atomic<int32_t> type { quillon::Engine::Event::noteOn };
            std::atomic<int32_t> channel { 1 };
            std::atomic<int32_t> number { 0 };
            std::atomic<int32_t> value { 0 };

            void store (const quillon::Engine::Event& e);
            quillon::Engine::Event load() const;
        };

        std::atomic<double> seconds { 0.0 };
        AtomicEvent event;
    };

    std::atomic<int> learnTarget { -1 };
    std::atomic<int> takeCount { 0 };
    std::atomic<bool> takeFull { false };
    std::atomic<float> inputLevel { 0.0f };
    // The same for the channel of a stereo input that the tracking leaves
    // out (0 for a mono input or the stereo sum), so that the editor can tell
    // when the guitar is on that one.
    std::atomic<float> otherInputLevel { 0.0f };

private:
    // The take's event count when an export last wrote it; the take only
    // grows between clears, so another count means it changed since.
    int exportedTakeCount = 0;

    float rawValue (Parameter parameter) const;

    // The plain values the audio thread reads are our own copy of the
    // parameters': a change made off the message thread reaches the
    // framework's copy only later, on the message thread. Ours follows every
    // change at once, on whatever thread makes it: the processor's listeners
    // hear of it there, without a lock.
    void keepPlainValue (Parameter parameter);
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}

    // Sends one generated event at its sample of the block and records it.
    void emit (quillon::Engine::Event event, int offset);
    void capture (quillon::Engine::Event event, int offset);
    auto sinkAt (int offset)
    {
        return [this, offset] (const quillon::Engine::Event& event) { emit (event, offset); };
    }

    // Block boundaries of the MIDI output and the take.
    void beginMidiBlock();
    void endMidiBlock (juce::MidiBuffer& hostMidi);
    // Also hands the block's guitar, as the tracker will hear it, to the
    // take's capture while recording.
    bool beginTakeBlock (const quillon::Engine::Controls& blockControls, const juce::AudioBuffer<float>& buffer);
    void endTakeBlock (bool recording, int numSamples);

    // Incoming MIDI at its sample of the block.
    void incoming (const juce::MidiMessage& message, const quillon::Engine::Controls& controls, int offset);
    void controllerMoved (int number, int value, int offset);
    void noteMessage (const juce::MidiMessage& message, const quillon::Engine::Controls& controls, int offset);
    void panic (int offset);
    int assignedController (int target) const;

    float blockTempo (float tempoParameter) const;

    UnfedSecondInput unfedSecondInput { wrapperType == wrapperType_LV2 };

    std::array<std::atomic<float>, parameterCount> plainValues {};
    std::array<juce::RangedAudioParameter*, parameterCount> rangedParameters {};

    // Frees the storage the audio thread set aside and makes its reserves
    // whole again; never on the audio thread.
    void refillMidiReserves();

    // Room for about 7,000 generated events per block without allocating, in
    // reserves that take turns with the host (see endMidiBlock). The bytes
    // that `outgoing` takes without growing, and those of the storage lent to
    // the host, are kept alongside: a host's own storage has room for at least
    // the events it held.
    static constexpr size_t outgoingReserve = 65536;
    juce::MidiBuffer outgoing;
    size_t outgoingRoom = outgoingReserve;
    MidiReservePool spareReserves { outgoingReserve };
    const juce::uint8* lentStorage = nullptr;
    size_t lentRoom = 0;
    std::atomic<int> soundingNote { -1 };
    std::atomic<int> soundingChannel { 1 };
    std::atomic<int> pendingOffNote { -1 };
    std::atomic<int> pendingOffChannel { 1 };

public:
    std::atomic<bool> panicRequest { false };
    std::atomic<bool> clearTakeRequest { false };
    std::atomic<bool> resetRequest { false };

private:
    bool wasRecording = false;
    bool holdLatch = false;
    bool panicLatch = false;
    double sampleRate = 48000.0;
    double takeClock = 0.0;
    // Where the take ends: the recorded time when recording last stopped (or
    // now, while it runs). Notes still sounding there are ended there.
    std::atomic<double> takeEnd { 0.0 };
    std::atomic<double> takeTempo { 120.0 };
    std::array<TakeEntry, maxTakeEvents> take;

public:
    // The guitar recorded with the take, for the transcribed export. The
    // renderer switches it off before preparing.
    TakeCapture takeCapture;

private:

    // Refills the spare reserves from the message thread while a host plays;
    // made last, so that it stops before what it refills goes.
    std::unique_ptr<juce::TimedCallback> reserveRefill;

    // Lets the tests look at the audio thread's bookkeeping.
    friend struct QuillonProcessorInspector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillonProcessor)
};
