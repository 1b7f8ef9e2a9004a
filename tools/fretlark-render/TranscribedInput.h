#pragma once

#include "fretlark/transcription/Transcriber.h"

#include "PluginProcessor.h"

#include <functional>

namespace fretlark::render
{
// Reads a recording once, as the processor would track it (its input
// channel, input gain and note range), and transcribes it offline. The notes
// come back as the MIDI input that plays them on the processor, on channel
// 1, time stamped in seconds. progress hears the fraction of the recording
// analysed after each block. False with a one-line reason when the file cannot be read or
// the run is interrupted.
bool transcribeRecording (const QuillonProcessor& processor,
                          const juce::File& file,
                          int blockSize,
                          const std::function<void (double fractionDone)>& progress,
                          juce::MidiMessageSequence& notes,
                          juce::String& error);
} // namespace fretlark::render
