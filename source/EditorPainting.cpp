/*
 * Paints the parts of the window that are not child components: logo, panels, captions, status
 * bar, input meter and take messages. Coordinates are fixed design units, which one transform
 * scales to the window. Live text and the meter's width come from a single EditorStatus read per
 * paint. Later drawing covers earlier drawing, so the order in paint decides what stays visible.
 */
#include "PluginEditor.h"

#include "EditorPalette.h"
#include "EditorStatus.h"

#include <BinaryData.h>

namespace
{
struct Caption
{
    const char* text;
    int x, y, width;
};

void caption (juce::Graphics& g, const juce::String& text, int x, int y, int width)
{
    g.setColour (palette::mutedInk);
    g.setFont (juce::FontOptions (10.0f));
    g.drawText (text, x, y, width, 20, juce::Justification::left, true);
}

void caption (juce::Graphics& g, const Caption& c)
{
    caption (g, c.text, c.x, c.y, c.width);
}

// Three panels side by side with gaps of 16, above one that spans them: the upper row ends at 766
// + 310 = 1076, as does the lower panel at 24 + 1052.
const juce::Rectangle<float> panels[] = {
    { 24.0f, 132.0f, 310.0f, 300.0f },
    { 350.0f, 132.0f, 400.0f, 300.0f },
    { 766.0f, 132.0f, 310.0f, 300.0f },
    { 24.0f, 448.0f, 1052.0f, 250.0f },
};

constexpr Caption sectionTitles[] = {
    { QuillonEditor::trackingPanelTitle, 42, 140, 280 },
    { "02 / MORPH THE SYNTH", 368, 140, 280 },
    { "03 / MIDI OUTPUT + TAKE", 784, 140, 280 },
    { "04 / VOICE DESIGN", 42, 454, 280 },
};

constexpr Caption stepperCaptions[] = {
    { "LOWEST NOTE", 42, 369, 120 },
    { "HIGHEST NOTE", 190, 369, 126 },
    { "OUTPUT CHANNEL", 784, 212, 145 },
    { "TRANSPOSE / ST", 784, 252, 145 },
    { "BEND RANGE / ST", 784, 292, 145 },
};
} // namespace

void QuillonEditor::paint (juce::Graphics& g)
{
    // Filled before the transform is added, so the background covers the whole window even where
    // the scaled design does not reach.
    g.fillAll (palette::background);
    g.addTransform (designToWindow());

    const auto logo = juce::ImageCache::getFromMemory (BinaryData::fretlarkLogo_png, BinaryData::fretlarkLogo_pngSize);
    g.drawImageWithin (logo, 20, 8, 320, 67, juce::RectanglePlacement::centred, false);

    for (const auto& bounds : panels)
    {
        g.setColour (palette::panel);
        g.fillRoundedRectangle (bounds, 10.0f);
        g.setColour (palette::outline);
        g.drawRoundedRectangle (bounds, 10.0f, 1.0f);
    }

    for (const auto& title : sectionTitles)
        caption (g, title);

    // The first four controls are stacked rows 39 units apart, with captions at y = 210, 249, 288
    // and 327.
    for (int k = 0; k < 4; ++k)
        caption (g, controls[(size_t) k].label, 42, 210 + 39 * k, 112);

    for (const auto& stepperCaption : stepperCaptions)
        caption (g, stepperCaption);

    g.setColour (palette::mutedInk);
    g.setFont (juce::FontOptions (9.0f));
    // Controls 4 to 14 share one row in columns 93 apart: x is 36 for i = 4 and 966 for i = 14.
    // Each label is 92 wide, leaving one unit between neighbours.
    for (int i = 4; i < 15; ++i)
        g.drawText (controls[(size_t) i].label, 93 * i - 336, 522, 92, 20, juce::Justification::centred, true);

    const auto status = EditorStatus::read (processor, otherInputPointer());

    g.setColour (palette::panel);
    g.fillRoundedRectangle (24.0f, 88.0f, 1052.0f, 30.0f, 5.0f);

    g.setColour (palette::mint);
    g.setFont (juce::FontOptions (13.0f, juce::Font::bold));
    g.drawText (status.noteLine, 38, 90, 398, 26, juce::Justification::left, true);

    g.setColour (palette::mutedInk);
    g.setFont (juce::FontOptions (10.0f));
    g.drawText (status.confidenceLine, 440, 90, 280, 26, juce::Justification::left, true);

    // The track is drawn at its full 258 units first, then the level over it from the same left
    // edge. A change to this width must also be made to meterTrackWidth in EditorStatus.cpp.
    g.setColour (palette::outline);
    g.fillRoundedRectangle (798.0f, 99.0f, 258.0f, 7.0f, 3.0f);
    g.setColour (palette::mint);
    g.fillRoundedRectangle (798.0f, 99.0f, status.meterWidth, 7.0f, 3.0f);

    caption (g, "INPUT", 752, 93, 44);

    // Same rectangle as the status bar, so the notice hides the note, the confidence and the
    // meter. It has to be drawn after them.
    if (status.statusNotice.isNotEmpty())
    {
        g.setColour (status.noticeIsTrouble ? palette::coral : palette::violet);
        g.fillRoundedRectangle (24.0f, 88.0f, 1052.0f, 30.0f, 5.0f);
        g.setColour (palette::background);
        g.setFont (juce::FontOptions (12.0f, juce::Font::bold));
        g.drawText (status.statusNotice, 38, 90, 1024, 26, juce::Justification::left, true);
    }

    // The confirmation and the full-take warning share one spot, and the confirmation wins: after
    // a full take is exported, the warning gives way to the name of the written file.
    if (const auto exported = exportConfirmation(); exported.isNotEmpty())
    {
        g.setColour (palette::mint);
        g.setFont (juce::FontOptions (9.0f));
        g.drawText (exported, 784, 408, 278, 22, juce::Justification::centredLeft, true);
    }
    else if (status.takeNotice.isNotEmpty())
    {
        g.setColour (palette::coral);
        g.fillRoundedRectangle (776.0f, 408.0f, 292.0f, 22.0f, 4.0f);
        g.setColour (palette::background);
        g.setFont (juce::FontOptions (8.5f, juce::Font::bold));
        g.drawFittedText (status.takeNotice, 784, 408, 278, 22, juce::Justification::centredLeft, 2, 1.0f);
    }
    caption (g, status.takeLine, 784, 358, 278);
    caption (g, "BPM", 751, 483, 32);
    caption (g, "ARP PATTERN / ROOT / FIFTH / OCTAVE / FIFTH", 42, 670, 540);
    caption (g, status.hintLine, 534, 715, 542);
    caption (g, "BRINDLECOT AUDIO / Fretlark 0.1.1 / MONOPHONIC GUITAR TRACKING", 42, 687, 790);
}
