/*
 * Feeds a recording block by block through the processor's input conditioning into an offline
 * transcriber, which hands over its notes only after the last block. The caller's sequence is
 * assigned on success alone, so a failed or interrupted run leaves it as it was.
 */
#include "TranscribedInput.h"

#include "AudioFileInput.h"
#include "Interruption.h"
#include "TranscribedMidi.h"

namespace fretlark::render
{

bool transcribeRecording (const QuillonProcessor& processor,
                          const juce::File& file,
                          int blockSize,
                          const std::function<void (double fractionDone)>& progress,
                          juce::MidiMessageSequence& notes,
                          juce::String& error)
{
    AudioFileInput input;
    if (! input.open (file, error))
        return false;

    // Taken once, so the transcriber's settings, the input conditioning and the bends agree for
    // the whole recording.
    const auto controls = processor.controls();
    transcription::Transcriber transcriber (input.sampleRate(), transcriptionSettings (controls));

    const auto channels = input.numChannels();
    juce::AudioBuffer<float> block (channels, blockSize);
    std::vector<float> tracked ((size_t) blockSize);
    const auto hearing = processor.trackedInput (controls);
    // At least 1, so progress never divides by zero. With 1000 expected, a first read of 512
    // reports 0.512.
    const auto expected = (double) juce::jmax ((juce::int64) 1, input.expectedLength());
    for (juce::int64 done = 0;;)
    {
        if (interrupted())
        {
            error = "interrupted";
            return false;
        }
        const auto samples = input.read (block, blockSize);
        if (samples <= 0)
            break;
        // What the live tracker is fed: the selected channel, gained and limited.
        const auto* const* samplesIn = block.getArrayOfReadPointers();
        for (int n = 0; n < samples; ++n)
            tracked[(size_t) n] = hearing.at (samplesIn, channels, n).heard;
        // Pushes only the samples just read: after a short read, the rest of tracked still holds
        // the previous block.
        transcriber.push (tracked.data(), samples);
        done += samples;
        if (progress)
            progress ((double) done / expected);
    }

    notes = midiForNotes (transcriber.finish(), input.sampleRate(), controls.bends, 1);
    return true;
}

} // namespace fretlark::render
