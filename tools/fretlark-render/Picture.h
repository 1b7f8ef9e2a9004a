#pragma once

#include "GeneratedNotes.h"
#include "WaveformOverview.h"

#include <juce_graphics/juce_graphics.h>

namespace fretlark::render
{
struct PictureContent
{
    juce::String title;
    juce::String waveformLabel; // what the waveform lane shows
    const WaveformOverview* waveform = nullptr;
    double sampleRate = 48000.0;
    const GeneratedNotes* generated = nullptr;
};

// The waveform over a piano roll of the generated notes: note names (and
// velocities) on the bars where they fit, velocity as their shade with a
// legend of values, and the pitch wheel as a line when it moved.
juce::Image drawPicture (const PictureContent& content, int width = 1400, int height = 760);
} // namespace fretlark::render
