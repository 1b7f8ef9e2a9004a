/*
 * Turns a mouse drag into changes of cutoff and drive, and draws the handle from the values the
 * processor then holds. mouseDown opens a change gesture on both parameters, move writes both, and
 * mouseUp or the destructor closes them; dragging records that a pair is open, so that it is
 * closed once. No position is stored here: paint maps the normalised values back to pixels.
 */
#include "QuillonPad.h"

#include "EditorPalette.h"
#include "PluginProcessor.h"

namespace
{
juce::RangedAudioParameter& parameterOf (QuillonProcessor& processor, QuillonProcessor::Parameter parameter)
{
    // getParameter gives null for an unknown identifier; the dereference relies on id() and
    // layout() naming the same parameters.
    return *processor.parameters.getParameter (QuillonProcessor::id (parameter));
}
} // namespace

QuillonPad::QuillonPad (QuillonProcessor& owner)
    : processor (owner)
{
}

QuillonPad::~QuillonPad()
{
    // A host must never be left with a gesture the pad opened.
    if (dragging)
        endGestures();
}

void QuillonPad::mouseDown (const juce::MouseEvent& e)
{
    dragging = true;
    parameterOf (processor, QuillonProcessor::cutoff).beginChangeGesture();
    parameterOf (processor, QuillonProcessor::drive).beginChangeGesture();
    // Follows the two openings so that a plain click, too, changes its values inside the gestures.
    move (e);
}

void QuillonPad::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        move (e);
}

void QuillonPad::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
        endGestures();

    // Without this the destructor would close the gestures a second time.
    dragging = false;
}

void QuillonPad::endGestures()
{
    parameterOf (processor, QuillonProcessor::cutoff).endChangeGesture();
    parameterOf (processor, QuillonProcessor::drive).endChangeGesture();
}

// Local, unscaled coordinates, so every window size maps a point alike; the
// processor clamps what lies beyond the edges.
void QuillonPad::move (const juce::MouseEvent& e)
{
    processor.setNormalized (QuillonProcessor::cutoff, e.position.x / (float) getWidth());
    // y grows downwards, so it is inverted: at height 200, y = 50 gives a drive of 0.75.
    processor.setNormalized (QuillonProcessor::drive, 1.0f - e.position.y / (float) getHeight());
    repaint();
}

void QuillonPad::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (palette::background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);

    g.setColour (palette::outline);
    for (int k = 1; k < 5; ++k)
    {
        // Multiplying first keeps the rounding from adding up: at width 402 the fourth line falls
        // on 321, not on 4 * 80 = 320.
        g.drawVerticalLine (k * width / 5, 0.0f, h);
        g.drawHorizontalLine (k * height / 5, 0.0f, w);
    }

    // The handle shows what the processor accepted, not where the pointer is.
    const auto hx = processor.normalized (QuillonProcessor::cutoff) * w;
    const auto hy = (1.0f - processor.normalized (QuillonProcessor::drive)) * h;

    g.setColour (palette::violet.withAlpha (0.16f));
    g.fillEllipse (hx - 55.0f, hy - 55.0f, 110.0f, 110.0f);

    g.setColour (palette::mint.withAlpha (0.4f));
    g.drawLine (hx, 0.0f, hx, h, 1.0f);
    g.drawLine (0.0f, hy, w, hy, 1.0f);

    g.setColour (palette::mint);
    g.drawEllipse ({ hx - 10.0f, hy - 10.0f, 20.0f, 20.0f }, 2.0f);
    g.fillEllipse (hx - 3.0f, hy - 3.0f, 6.0f, 6.0f);

    g.setColour (palette::ink.withAlpha (0.1f));
    g.setFont (juce::FontOptions (34.0f, juce::Font::bold));
    g.drawText ("MORPH", getLocalBounds(), juce::Justification::centred, true);

    g.setColour (palette::mutedInk);
    g.setFont (juce::FontOptions (10.0f));
    // The box keeps 8 pixels clear at the sides and below; text too wide for it ends in an
    // ellipsis.
    g.drawText ("X  FILTER OPENNESS    /    Y  SYNTH DRIVE",
                juce::Rectangle<int> (8, height - 24, width - 16, 16),
                juce::Justification::centred,
                true);
}
