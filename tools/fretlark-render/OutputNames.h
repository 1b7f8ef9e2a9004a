#pragma once

#include <juce_core/juce_core.h>

namespace fretlark::render
{
// The files one input writes: its audio, its MIDI and, when asked, a picture.
struct OutputNames
{
    juce::File audio, midi, picture;
};

// The outputs of an input in a folder: the input's whole name, less only an
// audio or MIDI extension, plus "-fretlark": guitar.v2.wav gives
// guitar.v2-fretlark.wav and guitar.v2-fretlark.mid.
OutputNames defaultOutputs (const juce::File& input, const juce::File& folder, bool picture);

// The outputs of a name typed with --output. Every dot the user wrote stays;
// only a trailing .wav or .mid is read as the extension, so "song.v2" gives
// song.v2.wav and song.v2.mid, and "take.wav" gives take.wav and take.mid.
OutputNames namedOutputs (const juce::File& typed, bool picture);

// True for a file that the default naming would give this input, whatever
// the folder: one of its earlier outputs, which a new render may replace.
bool isDefaultOutputName (const juce::File& file, const juce::File& input);
} // namespace fretlark::render
