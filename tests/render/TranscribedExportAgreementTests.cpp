/*
 * Checks that the plug-in's transcribed MIDI export and the renderer's --transcribe option agree
 * on the same guitar phrase. The phrase is written to a WAV file once per sample rate; the
 * renderer reads that file, while the test feeds the same samples block by block to a processor
 * that is recording and then exports its take. Both MIDI files are parsed into notes and compared
 * one by one, with pitch bends off and on.
 */
#include "RenderTestSupport.h"

#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace fretlark::render::test
{
namespace
{
// The reader takes over the released stream, and the true argument makes the format delete it if
// no reader can be made. In that case the test is marked as failed and an empty buffer comes back,
// so the caller carries on with no samples.
juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
    {
        ADD_FAILURE() << file.getFullPathName() << " is no WAV file";
        return audio;
    }
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// Plays the guitar through the processor while the take records, in blocks
// as a host's, and writes the transcribed export.
juce::String
exportedWhilePlaying (const juce::AudioBuffer<float>& guitar, double rate, bool bends, const juce::File& file)
{
    QuillonProcessor processor;
    constexpr int blockSize = 256;
    processor.prepareToPlay (rate, blockSize);
    // The bend setting is made before recording starts, so the whole take is played under one
    // setting.
    processor.set (QuillonProcessor::bends, bends ? 1.0f : 0.0f);
    processor.set (QuillonProcessor::record, 1.0f);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < guitar.getNumSamples(); start += blockSize)
    {
        // The last block is shorter when the phrase is not a multiple of 256 samples; a phrase of
        // 1000 samples ends with a block of 232.
        const auto length = juce::jmin (blockSize, guitar.getNumSamples() - start);
        block.setSize (2, length, false, false, true);
        // Both sides get the first channel of the guitar, so a mono file still fills the stereo
        // block.
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, guitar, 0, start, length);
        midi.clear();
        processor.processBlock (block, midi);
        // True for the first block that starts at or after each full second, and for the very
        // first block. At 48000 Hz the block starting at 48128 leaves a remainder of 128 and
        // qualifies, the next leaves 384 and does not. The waiting audio is thus analysed in
        // portions between blocks, as the take grows.
        if (start % (int) rate < blockSize)
            processor.takeCapture.analyseWaiting();
    }
    // Recording stops before the export, so the take is complete when it is transcribed.
    processor.set (QuillonProcessor::record, 0.0f);

    juce::String error, notice;
    // Either text comes back through the same return value: the error when the export fails, the
    // notice when it succeeds. The caller expects an empty string, so a failure and an unexpected
    // notice both fail the test.
    if (! processor.exportTranscribedMidi (file, error, notice))
        return error;
    return notice;
}

// One line per note, used only in failure messages so that the two lists can be compared by eye.
std::string listed (const GeneratedNotes& generated)
{
    std::string text;
    for (const auto& note : generated.notes)
        text += (noteName (note.number) + " at " + juce::String (note.start, 4) + " velocity "
                 + juce::String (note.velocity) + " for " + juce::String (note.length, 4) + "\n")
                    .toStdString();
    return text;
}
} // namespace

// The plug-in and the renderer run one transcription: the notes of a phrase
// played into the plug-in while recording are those --transcribe finds in
// the same audio, at the same picks, velocities and lengths, with the same
// bends.
TEST (TranscribedExport, GivesTheRenderersTranscribedNotesForTheSameGuitar)
{
    ScratchFolder scratch;
    // Two rates and two bend settings make four passes. The rendered name carries the rate, and
    // exported.mid is written anew in each pass.
    for (const double rate : { 48000.0, 44100.0 })
    {
        const auto name = "phrase-" + juce::String ((int) rate) + ".wav";
        const auto input = scratch.file (name);
        writeWav (input, pluckedPhrase (juce::File (FRETLARK_EXAMPLE_PHRASE).loadFileAsString(), rate), rate);
        const auto guitar = readWav (input); // the samples as the renderer reads them

        for (const bool bends : { false, true })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, bends " + (bends ? "on" : "off"));
            // Each input renders to outputs of its own: one input's may not replace another's.
            const auto output = "rendered-" + std::to_string ((int) rate);
            const auto run = runRenderer (scratch.folder,
                                          { name.toStdString(),
                                            "--transcribe",
                                            "--quiet",
                                            "-o",
                                            output,
                                            "--set",
                                            bends ? "bends=on" : "bends=off" });
            ASSERT_EQ (run.exitCode, 0) << run.err;
            const auto notice = exportedWhilePlaying (guitar, rate, bends, scratch.file ("exported.mid"));
            EXPECT_TRUE (notice.isEmpty()) << notice;

            const auto rendered = notesInFile (scratch.file (output + ".mid"), 2);
            const auto exported = notesInFile (scratch.file ("exported.mid"), 2);
            // This stops the test on a difference, because the loop below uses one index for both
            // lists.
            ASSERT_EQ (exported.notes.size(), rendered.notes.size()) << "exported:\n"
                                                                     << listed (exported) << "rendered:\n"
                                                                     << listed (rendered);
            // Agreement alone would also hold for two empty files, so the renderer must have found
            // at least as many notes as the phrase has picks.
            ASSERT_GE (rendered.notes.size(), std::size (examplePhrasePicks));

            // A tick of the files at 120 BPM is about half a millisecond.
            constexpr double tick = 60.0 / 120.0 / 960.0;
            for (size_t i = 0; i < rendered.notes.size(); ++i)
            {
                const auto& want = rendered.notes[i];
                const auto& got = exported.notes[i];
                EXPECT_EQ (got.number, want.number) << "note " << i << "\n" << listed (exported);
                EXPECT_EQ (got.velocity, want.velocity) << "note " << i;
                EXPECT_NEAR (got.start, want.start, tick) << "note " << i;
                // A length is the difference of two times, each of which may be a tick off, so it
                // gets twice the tolerance of a start.
                EXPECT_NEAR (got.length, want.length, 2.0 * tick) << "note " << i;
                EXPECT_NEAR (largestBend (exported, got), largestBend (rendered, want), 0.01) << "note " << i;
            }
            // With bends on the file must really contain some, otherwise the bend comparison above
            // would only have compared notes without any; with bends off it must contain none.
            EXPECT_EQ (exported.bent, bends);
        }
    }
}
} // namespace fretlark::render::test
