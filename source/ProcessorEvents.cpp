/*
 * Sends each generated event to the MIDI output and, while record is on, to the take at the same
 * offset. Work due at a block's start is done here too: a note left sounding is ended, a pending
 * clear is carried out, and the tracker's input is copied for transcription while recording.
 */
#include "PluginProcessor.h"

using Event = quillon::Engine::Event;

void QuillonProcessor::emit (Event event, int offset)
{
    midiOutput.add (event, offset);
    capture (event, offset);
}

void QuillonProcessor::capture (Event event, int offset)
{
    if (rawValue (record) >= 0.5f)
        take.add (event, offset);
}

void QuillonProcessor::beginMidiBlock()
{
    midiOutput.beginBlock();

    // A note that was sounding when the audio was prepared again.
    if (const auto owed = midiOutput.takeOwedNote(); owed.number >= 0)
    {
        // Both go through emit, so a take being recorded gets them too, at the block's first
        // sample.
        emit ({ Event::noteOff, owed.channel, owed.number, 0 }, 0);
        emit ({ Event::pitchBend, owed.channel, 0, quillon::Engine::centreBend }, 0);
    }
}

bool QuillonProcessor::beginTakeBlock (const quillon::Engine::Controls& blockControls, const juce::AudioBuffer<float>& buffer)
{
    // The exchange consumes the request, so it clears once. This comes before take.clock() is read
    // below, so a stretch begun in this block starts at 0.
    if (clearTakeRequest.exchange (false, std::memory_order_acq_rel))
    {
        take.clear();
        takeCapture.clear();
    }

    const bool recording = rawValue (record) > 0.5f;

    take.beginBlock (recording, blockControls.tempoBpm);

    const auto numSamples = buffer.getNumSamples();
    if (takeCapture.beginBlock (recording, take.clock(), numSamples, blockControls.lowestNote, blockControls.highestNote))
    {
        // The tracker's input, as the sample loop makes it from the block's
        // controls.
        const auto numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
        const auto* const* channels = buffer.getArrayOfReadPointers();
        const auto tracked = trackedInput (blockControls);
        for (int n = 0; n < numSamples; ++n)
            takeCapture.write (tracked.at (channels, numInputs, n).heard);
        takeCapture.endBlock();
    }
    return recording;
}
