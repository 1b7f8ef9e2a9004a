#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Engine.h"

#include <array>
#include <atomic>

// Fretlark's audio processor: owns the parameters, the engine, the MIDI output
// bookkeeping, the take and the requests and status values the editor uses.
class QuillonProcessor : public juce::AudioProcessor
{
public:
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

    quillon::Engine engine;
    juce::AudioProcessorValueTreeState parameters;

    std::atomic<int> learnTarget { -1 };
    std::atomic<int> takeCount { 0 };
    std::atomic<bool> takeFull { false };
    std::atomic<float> inputLevel { 0.0f };

private:
    float rawValue (Parameter parameter) const;

    std::array<std::atomic<float>*, parameterCount> rawValues {};
    std::array<juce::RangedAudioParameter*, parameterCount> rangedParameters {};

    juce::MidiBuffer outgoing;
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
    std::atomic<double> takeTempo { 120.0 };

    // Lets the tests look at the audio thread's bookkeeping.
    friend struct QuillonProcessorInspector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillonProcessor)
};
