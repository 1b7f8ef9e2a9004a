#pragma once

#include "fretlark/engine/Engine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The parameters' names, for the processor, its table and their users alike.
struct ParameterList
{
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
};

// The parameter table: the parameters, each found once by its ID, so that
// the audio thread reaches every one through a pointer, never by name. A
// value is read from the parameter itself, which every change sets at once
// on whatever thread makes it; only its listeners may hear of it later.
class ParameterTable : public ParameterList
{
public:
    static juce::AudioProcessorValueTreeState::ParameterLayout layout();
    static const char* id (Parameter parameter);

    explicit ParameterTable (juce::AudioProcessorValueTreeState& state);

    // Plain value in the parameter's own units; out-of-range values land on the ends.
    void set (Parameter parameter, float plainValue);
    // Normalised value, limited to 0..1.
    void setNormalized (Parameter parameter, float normalisedValue);
    float normalized (Parameter parameter) const;
    // The parameter's own value in its units: no conversion, so the audio
    // thread reads a block's snapshot at the cost of a few loads.
    float plain (Parameter parameter) const;

    const juce::RangedAudioParameter& parameter (Parameter parameter) const { return *ranged[(size_t) parameter]; }

    // The snapshot of the parameters in engine units.
    quillon::Engine::Controls controls() const;

private:
    enum class Kind
    {
        number,
        whole,
        choice,
        toggle
    };

    std::array<juce::RangedAudioParameter*, parameterCount> ranged {};
    std::array<Kind, parameterCount> kinds {};
};
