/*
 * Draws a run as a still image: the waveform above a piano roll, with a title and a legend in the
 * header. drawPicture carves the image into rectangles, then calls the drawing helpers from back
 * to front. Roll is built once from the notes and turns pitch and time into pixels, so rows, bars,
 * bends and names line up. Both plots share their left edge, width and duration, which keeps a
 * grid line at the same moment in each.
 */
#include "Picture.h"

#include <cmath>
#include <iterator>

namespace fretlark::render
{
namespace
{
// Fretlark's colours, so the picture looks like the plug-in.
const juce::Colour background{ 0xff10101b };
const juce::Colour panel{ 0xff1a1a2c };
const juce::Colour outline{ 0xff35354f };
const juce::Colour ink{ 0xffeeeaf7 };
const juce::Colour mutedInk{ 0xffa19bb7 };
const juce::Colour mint{ 0xffa9ffd1 };
const juce::Colour violet{ 0xffa08bff };
const juce::Colour coral{ 0xffff9a91 };
const juce::Colour softNote{ 0xff2c2650 };
const juce::Colour hardNote{ 0xfff4efff };

juce::Font font (float height, bool bold = false)
{
    return juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain);
}

// Soft notes are dark, middling ones violet, hard ones near white, so that
// neighbouring velocities still differ to the eye.
juce::Colour velocityShade (int velocity)
{
    // Velocity 1 gives 0, 64 gives 0.5, where the two blends meet at violet, and 127 gives 1. A
    // velocity of 0 is clamped to the softest shade.
    const auto amount = juce::jlimit (0.0f, 1.0f, (float) (velocity - 1) / 126.0f);
    return amount < 0.5f ? softNote.interpolatedWith (violet, amount * 2.0f)
                         : violet.interpolatedWith (hardNote, (amount - 0.5f) * 2.0f);
}

// The velocities the legend shows, from the softest to the hardest.
constexpr int legendVelocities[] = { 1, 32, 64, 96, 127 };

bool isBlackKey (int note) { return juce::MidiMessage::isMidiNoteBlack (note); }

// Seconds between grid lines, so that they stand at least minimumGap pixels apart.
double gridStep (double seconds, float width, float minimumGap)
{
    // The steps ascend, so the first that fits is the finest. For 60 seconds over 1000 pixels and
    // a gap of 70, a step of 2 gives 33 pixels and 5 gives 83, so 5 is chosen.
    for (const double step : { 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0 })
        if (width * step / seconds >= minimumGap)
            return step;
    return 1800.0;
}

juce::String timeText (double seconds)
{
    // 0.5 becomes "0.50 s", 5 becomes "5 s" and 90 becomes "1:30"; from a minute on, fractions are
    // dropped.
    if (seconds < 60.0)
        return juce::String (seconds, juce::exactlyEqual (seconds, std::floor (seconds)) ? 0 : 2) + " s";
    const auto whole = (int) seconds;
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

void drawWaveform (juce::Graphics& g, const PictureContent& content, juce::Rectangle<float> area)
{
    g.setColour (outline);
    g.drawHorizontalLine ((int) area.getCentreY(), area.getX(), area.getRight());

    const auto& overview = *content.waveform;
    const auto columns = (int) area.getWidth();
    const auto samplesPerColumn = (double) overview.length() / columns;
    // The loudest sample reaches 45% of the height from the centre, which leaves a small margin
    // above and below.
    const auto halfHeight = area.getHeight() * 0.45f;
    const auto peak = overview.peak();

    g.setColour (mint);
    for (int column = 0; column < columns; ++column)
    {
        const auto first = (juce::int64) (column * samplesPerColumn);
        // The range includes both ends. At 2.5 samples per column, column 0 covers samples 0 to 1
        // and column 1 covers 2 to 4, with no gap or overlap. With fewer samples than columns,
        // jmax still leaves one sample to draw.
        const auto last = juce::jmax (first, (juce::int64) ((column + 1) * samplesPerColumn) - 1);
        if (first >= overview.length())
            break;

        // Scaled to the loudest sample, so a quiet DI track is still seen.
        const auto range = overview.between (first, last);
        const auto x = area.getX() + (float) column;
        // Pixel rows grow downwards, so the highest sample gives the top of the line. The extra
        // pixel keeps a column with no swing visible.
        g.drawVerticalLine ((int) x,
                            area.getCentreY() - range.getEnd() / peak * halfHeight,
                            area.getCentreY() - range.getStart() / peak * halfHeight + 1.0f);
    }

    // The label on a plate of its own, readable over a dense waveform.
    const auto label = content.waveformLabel + " (scaled to its peak, "
                       + juce::String (juce::Decibels::gainToDecibels (peak), 1) + " dBFS)";
    // Set before the plate is made, because the plate's width is measured in the current font.
    g.setFont (font (13.0f));
    const auto plate =
        juce::Rectangle<float> (area.getX() + 8.0f,
                                area.getY() + 6.0f,
                                juce::GlyphArrangement::getStringWidth (g.getCurrentFont(), label) + 12.0f,
                                18.0f);
    g.setColour (background.withAlpha (0.8f));
    g.fillRoundedRectangle (plate, 3.0f);
    g.setColour (mutedInk);
    g.drawText (label, plate, juce::Justification::centred);
}

// Where notes and times land in the piano roll.
struct Roll
{
    Roll (const GeneratedNotes& generated, juce::Rectangle<float> bounds, double totalSeconds)
        : area (bounds), seconds (totalSeconds)
    {
        if (! generated.notes.empty())
        {
            lowest = highest = generated.notes.front().number;
            for (const auto& note : generated.notes)
            {
                lowest = juce::jmin (lowest, note.number);
                highest = juce::jmax (highest, note.number);
            }
        }
        // Two semitones around the notes and an octave at the least, so bends
        // have room and a single note is no full-height bar.
        lowest -= 2;
        highest += 2;
        // A single note 64 has become 62 to 66, a span of 4; lowest drops by 4 to 58 and highest
        // becomes 70. Deriving highest from lowest keeps the span at exactly 12 when the missing
        // part is odd.
        if (highest - lowest < 12)
        {
            lowest -= (12 - (highest - lowest)) / 2;
            highest = lowest + 12;
        }
        // Both end notes have a row of their own, hence the one added to the span.
        rowHeight = area.getHeight() / (float) (highest - lowest + 1);
    }

    // Notes are doubles so that a bend can land between rows. The row of the lowest note ends at
    // the area's bottom edge.
    float top (double note) const { return area.getBottom() - (float) (note - lowest + 1) * rowHeight; }
    float centre (double note) const { return top (note) + rowHeight * 0.5f; }
    // Divides by seconds, which must be above zero; drawPicture sees to that.
    float x (double time) const { return area.getX() + (float) (time / seconds) * area.getWidth(); }

    juce::Rectangle<float> area;
    double seconds;
    // The constructor widens these by two semitones as well, so an empty roll shows 38 to 66.
    int lowest = 40, highest = 64; // a guitar's lower strings, when no note was found
    float rowHeight = 1.0f;
};

void drawRows (juce::Graphics& g, const Roll& roll, float gutter)
{
    g.setFont (font (juce::jlimit (9.0f, 13.0f, roll.rowHeight * 0.7f)));
    for (int note = roll.lowest; note <= roll.highest; ++note)
    {
        const juce::Rectangle<float> row{ roll.area.getX(), roll.top (note), roll.area.getWidth(), roll.rowHeight };
        g.setColour (isBlackKey (note) ? background : panel);
        g.fillRect (row);
        // A brighter line under each C marks the octaves.
        g.setColour (note % 12 == 0 ? outline.brighter (0.3f) : outline.withAlpha (0.5f));
        g.drawHorizontalLine ((int) row.getBottom(), row.getX(), row.getRight());

        // Every name fits in rows of 11 pixels or more; otherwise the Cs and Es.
        if (roll.rowHeight >= 11.0f || note % 12 == 0 || note % 12 == 4)
        {
            g.setColour (isBlackKey (note) ? mutedInk : ink);
            g.drawText (noteName (note),
                        juce::Rectangle<float> (roll.area.getX() - gutter, row.getY(), gutter - 8.0f, roll.rowHeight),
                        juce::Justification::centredRight);
        }
    }
}

juce::Rectangle<float> noteBar (const Roll& roll, const GeneratedNote& note)
{
    // At least two pixels wide, so that a very short note does not vanish.
    const auto width = juce::jmax (2.0f, roll.x (note.start + note.length) - roll.x (note.start));
    // Trims the top and bottom by a tenth of the row, at most 2 pixels each, so that bars on
    // neighbouring rows stay apart.
    return juce::Rectangle<float> (roll.x (note.start), roll.top (note.number), width, roll.rowHeight)
        .reduced (0.0f, juce::jmin (2.0f, roll.rowHeight * 0.1f));
}

void drawNoteBars (juce::Graphics& g, const Roll& roll, const GeneratedNotes& generated)
{
    for (const auto& note : generated.notes)
    {
        const auto bar = noteBar (roll, note);
        const auto shade = velocityShade (note.velocity);
        g.setColour (shade);
        g.fillRoundedRectangle (bar, 3.0f);
        g.setColour (shade.brighter (0.4f));
        g.drawRoundedRectangle (bar, 3.0f, 1.0f);
    }
}

// Each name, and its velocity where there is room, on a dark plate at the
// start of its bar; a bar too short or too thin for its name goes without.
void drawNoteNames (juce::Graphics& g, const Roll& roll, const GeneratedNotes& generated)
{
    if (roll.rowHeight < 10.0f)
        return;

    g.setFont (font (juce::jlimit (9.0f, 13.0f, roll.rowHeight * 0.75f), true));
    const auto& labelFont = g.getCurrentFont();

    for (const auto& note : generated.notes)
    {
        // Clipped to the roll, so that a label is fitted to the part of the bar inside it.
        const auto bar = noteBar (roll, note).getIntersection (roll.area);
        // Leaves 3 pixels on each side of the plate. A bar 60 pixels wide has room for 54, of
        // which the plate's own padding takes 6, so the text may be 48 wide.
        const auto room = bar.getWidth() - 6.0f;

        auto label = noteName (note.number) + "  " + juce::String (note.velocity);
        // The velocity is given up first; if the name alone is still too wide, the note gets no
        // label.
        if (juce::GlyphArrangement::getStringWidth (labelFont, label) + 6.0f > room)
            label = noteName (note.number);
        const auto width = juce::GlyphArrangement::getStringWidth (labelFont, label) + 6.0f;
        if (width > room)
            continue;

        const auto plate = juce::Rectangle<float> (bar.getX() + 3.0f, bar.getY() + 1.0f, width, bar.getHeight() - 2.0f);
        g.setColour (background.withAlpha (0.75f));
        g.fillRoundedRectangle (plate, 2.0f);
        g.setColour (ink);
        g.drawText (label, plate, juce::Justification::centred);
    }
}

// Each note's pitch wheel, held from one message to the next, drawn from
// where it first leaves the note's own pitch, so the bar's name stays clear.
void drawBends (juce::Graphics& g, const Roll& roll, const GeneratedNotes& generated)
{
    g.setColour (coral);
    for (const auto& note : generated.notes)
    {
        const auto end = note.start + note.length;
        auto semitones = 0.0;
        juce::Path line;

        for (const auto& bend : generated.bends)
        {
            if (bend.channel != note.channel || bend.seconds <= note.start)
                continue;
            // Leaving the loop here relies on the bends being in order of time.
            if (bend.seconds >= end)
                break;
            // Centred messages are passed over only until the line has begun; after that, one
            // draws the return to the note's own pitch.
            if (line.isEmpty() && juce::exactlyEqual (bend.semitones, 0.0))
                continue;

            // Each message makes a step. For note 60 bent by 1 at 2.0 s and by 0.5 at 2.5 s, the
            // line rises to 61 at 2.0, runs level until 2.5 and then falls to 60.5.
            if (line.isEmpty())
                line.startNewSubPath (roll.x (bend.seconds), roll.centre (note.number));
            else
                line.lineTo (roll.x (bend.seconds), roll.centre (note.number + semitones));
            semitones = bend.semitones;
            line.lineTo (roll.x (bend.seconds), roll.centre (note.number + semitones));
        }

        if (line.isEmpty())
            continue;
        // The last wheel position holds until the note ends.
        line.lineTo (roll.x (end), roll.centre (note.number + semitones));
        g.strokePath (line, juce::PathStrokeType (2.0f));
    }
}

void drawTimeGrid (juce::Graphics& g, juce::Rectangle<float> plot, double seconds, bool labelled)
{
    const auto step = gridStep (seconds, plot.getWidth(), 70.0f);
    g.setFont (font (12.0f));

    // The small allowance keeps the line at the very end when the duration comes out a hair short
    // of a whole step.
    for (double time = 0.0; time <= seconds + 1.0e-9; time += step)
    {
        const auto x = plot.getX() + (float) (time / seconds) * plot.getWidth();
        g.setColour (outline.withAlpha (0.7f));
        g.drawVerticalLine ((int) x, plot.getY(), plot.getBottom());
        if (labelled)
        {
            g.setColour (mutedInk);
            g.drawText (timeText (time),
                        juce::Rectangle<float> (x - 40.0f, plot.getBottom() + 4.0f, 80.0f, 16.0f),
                        juce::Justification::centredTop);
        }
    }
}

// The keys at the right of the header; returns what is left of it for the title.
juce::Rectangle<float> drawLegend (juce::Graphics& g, juce::Rectangle<float> area, bool bent)
{
    g.setFont (font (12.0f));
    // Filled from the right, each key cutting its width off the row, so without a bend key the
    // velocities move to the edge.
    auto row = area;

    if (bent)
    {
        auto bendKey = row.removeFromRight (100.0f);
        g.setColour (coral);
        g.drawHorizontalLine ((int) bendKey.getCentreY(), bendKey.getX(), bendKey.getX() + 24.0f);
        g.setColour (mutedInk);
        g.drawText ("pitch bend", bendKey.withTrimmedLeft (30.0f), juce::Justification::centredLeft);
        row.removeFromRight (16.0f);
    }

    // One swatch per velocity, with its value beside it, hardest on the right.
    for (auto index = (int) std::size (legendVelocities) - 1; index >= 0; --index)
    {
        const auto velocity = legendVelocities[index];
        // The swatch takes 16 pixels and the gap 4, which leaves 10 for the single digit of the
        // first value and 20 for the longer ones.
        auto key = row.removeFromRight (index == 0 ? 30.0f : 40.0f);
        const auto swatch = key.removeFromLeft (16.0f).withSizeKeepingCentre (16.0f, 12.0f);
        g.setColour (velocityShade (velocity));
        g.fillRoundedRectangle (swatch, 2.0f);
        g.setColour (velocityShade (velocity).brighter (0.4f));
        g.drawRoundedRectangle (swatch, 2.0f, 1.0f);
        g.setColour (mutedInk);
        g.drawText (juce::String (velocity), key.withTrimmedLeft (4.0f), juce::Justification::centredLeft);
    }

    g.drawText ("velocity", row.removeFromRight (60.0f), juce::Justification::centredLeft);
    return row.withTrimmedRight (16.0f);
}
} // namespace

juce::Image drawPicture (const PictureContent& content, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    // The floor keeps an empty input from causing a division by zero in the grid and in Roll::x.
    // Both waveform and generated must be set, as they are dereferenced without a test.
    const auto seconds = juce::jmax (1.0e-3, (double) content.waveform->length() / content.sampleRate);
    constexpr float gutter = 56.0f;

    auto area = image.getBounds().toFloat().reduced (20.0f, 14.0f);
    auto header = area.removeFromTop (30.0f);

    // Drawn before the title, since the width left for the title depends on whether the bend key
    // is shown.
    const auto titleArea = drawLegend (g, header, content.generated->bent);
    g.setColour (ink);
    g.setFont (font (18.0f, true));
    g.drawText (content.title, titleArea, juce::Justification::centredLeft, true);

    // The note names' gutter and the strip for time labels come off before the split, so the
    // waveform and the roll keep the same horizontal extent.
    area.removeFromLeft (gutter);
    area.removeFromBottom (24.0f);
    // An image 600 pixels high has 518 left here: about 114 go to the waveform, 12 to the gap and
    // 392 to the roll.
    auto waveform = area.removeFromTop (area.getHeight() * 0.22f);
    area.removeFromTop (12.0f);

    g.setColour (panel);
    g.fillRoundedRectangle (waveform, 6.0f);
    drawTimeGrid (g, waveform, seconds, false);
    drawWaveform (g, content, waveform);

    const Roll roll (*content.generated, area, seconds);
    // The order matters: the rows are opaque and would hide a grid drawn earlier, and the names
    // come last so that neither bars nor bends cover them.
    drawRows (g, roll, gutter);
    drawTimeGrid (g, area, seconds, true);
    drawNoteBars (g, roll, *content.generated);
    if (content.generated->bent)
        drawBends (g, roll, *content.generated);
    drawNoteNames (g, roll, *content.generated);

    return image;
}
} // namespace fretlark::render
