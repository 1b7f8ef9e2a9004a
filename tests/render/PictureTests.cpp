#include "Picture.h"

#include <gtest/gtest.h>

namespace fretlark::render::test
{
namespace
{
constexpr double rate = 1000.0;
constexpr int width = 1400, height = 760;

// The piano roll's columns, as drawPicture lays it out: 20-pixel margins and
// a 56-pixel gutter of note names on the left.
constexpr int rollLeft = 76, rollRight = 1380;

const juce::Colour ink{ 0xffeeeaf7 };
const juce::Colour background{ 0xff10101b };

// A silent waveform of the given length under the notes.
juce::Image draw (const GeneratedNotes& notes, double seconds)
{
    WaveformOverview waveform ((juce::int64) (seconds * rate));
    juce::AudioBuffer<float> silence (1, (int) (seconds * rate));
    silence.clear();
    waveform.add (silence);

    PictureContent content;
    content.title = "test";
    content.waveformLabel = "input";
    content.waveform = &waveform;
    content.sampleRate = rate;
    content.generated = &notes;
    return drawPicture (content, width, height);
}

int inkPixels (const juce::Image& image, int left, int right, int top, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += image.getPixelAt (x, y) == ink ? 1 : 0;
    return count;
}
} // namespace

TEST (Picture, ALongTakesShortNotesGoWithoutLabelsSoNoneOverprint)
{
    // Twenty-millisecond notes every three seconds for ten minutes: bars of a
    // pixel or two, closer on each row than a label is wide. The softest shade
    // keeps the bars far darker than the labels' ink.
    GeneratedNotes dense;
    for (int i = 0; i < 190; ++i)
        dense.notes.push_back ({ 40 + i % 5, 1, 1, i * 3.0, 0.02 });

    const auto image = draw (dense, 600.0);
    EXPECT_EQ (inkPixels (image, rollLeft + 4, rollRight, 200, height - 40), 0)
        << "no note's label should be drawn where its bar has no room for it";
}

TEST (Picture, ANoteLongEnoughShowsItsNameAndVelocityAndNoLabelRunsPastTheRoll)
{
    GeneratedNotes notes;
    notes.notes.push_back ({ 45, 1, 100, 0.5, 4.0 }); // wide: room for "A2  100"
    notes.notes.push_back ({ 52, 1, 60, 9.97, 0.03 }); // at the right edge, far too short for a label

    const auto image = draw (notes, 10.0);
    EXPECT_GT (inkPixels (image, rollLeft, rollLeft + 500, 200, height - 40), 20) << "the wide note should be named";

    for (int y = 200; y < height - 40; ++y)
        for (int x = rollRight + 1; x < width; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), background)
                << "something was drawn past the roll's edge at " << x << ", " << y;
}
} // namespace fretlark::render::test
