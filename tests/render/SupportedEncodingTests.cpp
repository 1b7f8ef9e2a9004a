/*
 * Writes a small file in each supported encoding, renders it and compares the output's length,
 * channels and rate with the layout the file was written from. The table of encodings lives in the
 * shared test support, so an entry added there is covered here without a change.
 */
#include "RenderTestSupport.h"

#include "AudioFileBytes.h"

#include <gtest/gtest.h>

namespace fretlark::render::test
{
TEST (SupportedEncodings, AFileOfEachEncodingTheRendererReadsRendersWholeAndWithoutAWarning)
{
    ScratchFolder scratch;
    for (const auto& [name, layout] : fretlark::test::supportedEncodings())
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (fretlark::test::writeAudioFile (scratch.file (name).getFullPathName().toStdString(), layout));

        // A tail of zero keeps the output from running on past the input; without it the length
        // check below could not ask for equality.
        const auto run = runRenderer (scratch.folder, { name, "--tail", "0", "--quiet" });

        ASSERT_EQ (run.exitCode, 0) << "a valid file was refused: " << run.err;
        // The quiet sine plays no note, so that warning alone may come.
        for (const auto& line : juce::StringArray::fromLines (juce::String (run.err).trimEnd()))
            EXPECT_TRUE (line.isEmpty() || line.contains ("no MIDI was generated"))
                << "a valid file drew a warning: " << line;
        double renderedRate = 0.0;
        // Only the last extension is replaced, so the output is a WAV file whatever the input's
        // extension was.
        const auto rendered =
            readWav (scratch.file (juce::String (name).upToLastOccurrenceOf (".", false, false) + "-fretlark.wav"),
                     renderedRate);
        EXPECT_EQ (rendered.getNumSamples(), (int) layout.frames) << "the output should be as long as the input";
        EXPECT_EQ (rendered.getNumChannels(), layout.channels) << "the output should keep the input's channels";
        EXPECT_EQ (renderedRate, layout.sampleRate) << "the output should keep the input's rate";
    }
}
} // namespace fretlark::render::test
