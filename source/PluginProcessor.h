#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "MidiOutput.h"
#include "ParameterTable.h"
#include "Take.h"
#include "TakeCapture.h"
#include "TrackedInput.h"
#include "UnfedSecondInput.h"
#include "fretlark/engine/Engine.h"

#include <atomic>

// Fretlark's audio processor: what hosts and the editor talk to. It runs each
// block through the engine and hands the rest to its parts: the parameter
// table, the MIDI output, the take and its capture, the factory sounds. It
// keeps the requests and status values the editor uses.
class QuillonProcessor : public juce::AudioProcessor,
                         public ParameterList
{
public:
    QuillonProcessor();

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

    // The take, as the editor and the renderer see it; see Take.
    bool exportMidi (const juce::File& file, juce::String& error) const { return take.writeMidi (file, error); }
    double takeBpm() const { return take.tempo(); }
    int takeCount() const { return take.count(); }
    bool takeFull() const { return take.isFull(); }
    bool takeNeedsExport() const { return take.needsExport(); }
    void takeWasExported (int eventsWritten) { take.wasExported (eventsWritten); }
    void takeWasCleared() { take.wasCleared(); }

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

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    // The parameters, as the editor, the tools and the tests reach them; see
    // ParameterTable.
    static const char* id (Parameter parameter) { return ParameterTable::id (parameter); }
    void set (Parameter parameter, float plainValue) { parameterTable.set (parameter, plainValue); }
    void setNormalized (Parameter parameter, float normalisedValue)
    {
        parameterTable.setNormalized (parameter, normalisedValue);
    }
    float normalized (Parameter parameter) const { return parameterTable.normalized (parameter); }
    // The per-block snapshot of the parameters in engine units.
    quillon::Engine::Controls controls() const { return parameterTable.controls(); }

    // What the tracker hears of the input under these controls, by the
    // inputChannel choice.
    fretlark::TrackedInput trackedInput (const quillon::Engine::Controls& blockControls) const;
    // The block's peak, after the input gain, of the channel the choice
    // leaves out; 0 when it leaves none out.
    float otherInputPeak (const juce::AudioBuffer<float>& buffer, int numInputs, float gain) const;

    quillon::Engine engine;
    juce::AudioProcessorValueTreeState parameters;
    ParameterTable parameterTable { parameters };

    static constexpr int maxTakeEvents = Take::maxEvents;

    // The generated events recorded while record is on.
    Take take;
    // Where the generated events go to the host, and the note sounding there.
    MidiOutput midiOutput;

    std::atomic<int> learnTarget { -1 };
    std::atomic<float> inputLevel { 0.0f };
    // The same for the channel of a stereo input that the tracking leaves
    // out (0 for a mono input or the stereo sum), so that the editor can tell
    // when the guitar is on that one.
    std::atomic<float> otherInputLevel { 0.0f };

    std::atomic<bool> panicRequest { false };
    std::atomic<bool> clearTakeRequest { false };
    std::atomic<bool> resetRequest { false };

    // The guitar recorded with the take, for the transcribed export. The
    // renderer switches it off before preparing.
    TakeCapture takeCapture;

private:
    float rawValue (Parameter parameter) const { return parameterTable.plain (parameter); }

    // Sends one generated event at its sample of the block and records it.
    void emit (quillon::Engine::Event event, int offset);
    void capture (quillon::Engine::Event event, int offset);
    auto sinkAt (int offset)
    {
        return [this, offset] (const quillon::Engine::Event& event) { emit (event, offset); };
    }

    // Block starts of the MIDI output and the take.
    void beginMidiBlock();
    // Also hands the block's guitar, as the tracker will hear it, to the
    // take's capture while recording.
    bool beginTakeBlock (const quillon::Engine::Controls& blockControls, const juce::AudioBuffer<float>& buffer);

    // Incoming MIDI at its sample of the block.
    void incoming (const juce::MidiMessage& message, const quillon::Engine::Controls& controls, int offset);
    void controllerMoved (int number, int value, int offset);
    void noteMessage (const juce::MidiMessage& message, const quillon::Engine::Controls& controls, int offset);
    void panic (int offset);
    int assignedController (int target) const;

    float blockTempo (float tempoParameter) const;

    UnfedSecondInput unfedSecondInput { wrapperType == wrapperType_LV2 };
    bool holdLatch = false;
    bool panicLatch = false;

    // Refills the spare reserves from the message thread while a host plays;
    // made last, so that it stops before what it refills goes.
    std::unique_ptr<juce::TimedCallback> reserveRefill;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillonProcessor)
};
