#pragma once

#include <atomic>

namespace quillon
{

// The monophonic note engine: turns tracked pitches or incoming notes into
// notes, MIDI events and the synth voice's glide target.
class Engine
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

    // Returns the engine to silence at the given rate, sending nothing.
    void prepare (double newSampleRate);

    double sampleRate = 48000.0;

    // Status for the editor: written by the audio thread with release order.
    std::atomic<int> publishedNote { -1 };
    std::atomic<int> publishedVelocity { 0 };
    std::atomic<int> publishedOutputNote { -1 };
    std::atomic<float> publishedConfidence { 0.0f };
};

} // namespace quillon
