/*
 * Holds the MIDI file and audio written by the render tool against independent references. The
 * first test sends one stereo recording through the tool and through a processor driven directly
 * in the same block size, then compares events, bytes and samples. The second plays a MIDI file
 * through the synth and checks length, level and decay of the result. The last cuts or pads a
 * plucked note to a fixed length and checks that the note ends with the input. The comparison with
 * the processor holds only while both sides get the same settings, so a change to one has to be
 * made to the other.
 */
#include "RenderTestSupport.h"

#include "PluginProcessor.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace fretlark::render::test
{
namespace
{
// Two plucks on the right channel of a stereo track at 44.1 kHz, the second
// bent, under a quiet hum on the left that the tracker must ignore.
juce::AudioBuffer<float> stereoTrack (double sampleRate)
{
    const auto guitar = pluckedPhrase ("0.05 A2 0.60 0.80\n"
                                       "0.80 E3 0.90 0.70 bend +1 after 0.30 over 0.20\n",
                                       sampleRate);
    juce::AudioBuffer<float> track (2, guitar.getNumSamples());
    // The hum has an amplitude of 0.002 at 50 Hz: the left channel is not silent, but far weaker
    // than the plucks.
    for (int n = 0; n < track.getNumSamples(); ++n)
        track.setSample (
            0, n, 0.002f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * n / sampleRate));
    track.copyFrom (1, 0, guitar, 0, 0, guitar.getNumSamples());
    return track;
}

// The processor run directly, as a host without a tempo runs it, on the same
// samples and with the same settings as the tool is given below; returns
// its audio and writes its own MIDI export.
juce::AudioBuffer<float>
processDirectly (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize, const juce::File& midiExport)
{
    auto processor = std::make_unique<QuillonProcessor>();
    // The layout has to be set before prepareToPlay. Stereo in is needed for inputChannel to have
    // a right channel to choose.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor->setBusesLayout (stereo));

    // These calls mirror the tool's arguments in the test below: preset 2 must be the sound named
    // by --sound, and bends, tempo and inputChannel match bends=on, tempo=90 and --input-channel
    // right. The record setting alone has no argument there.
    processor->preset (2);
    processor->set (QuillonProcessor::bends, 1.0f);
    processor->set (QuillonProcessor::tempo, 90.0f);
    processor->set (QuillonProcessor::inputChannel, 1.0f);
    processor->set (QuillonProcessor::record, 1.0f);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> output (2, input.getNumSamples());
    // Feeds the input in blocks, the last one shorter if need be: 1000 samples in blocks of 300
    // would go as 300, 300, 300 and 100. processBlock works in place, so block carries the input
    // in and the output out. The loop ends with the input and renders no tail.
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const auto samples = juce::jmin (blockSize, input.getNumSamples() - start);
        juce::AudioBuffer<float> block (2, samples);
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input, channel, start, samples);
        // A new buffer for each block, so no event from one block is fed into the next. Its
        // contents are dropped, because the events are compared through the export.
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, samples);
    }

    juce::String error;
    EXPECT_TRUE (processor->exportMidi (midiExport, error)) << error;
    return output;
}
} // namespace

// The block size goes to both sides and --tail 0 stops the tool at the input's end, as the direct
// run does; otherwise the sample counts could not be equal.
TEST (RenderedMidi, EqualsTheProcessorsOwnExportAndAudioForTheSameTrackAndSettings)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 300;

    ScratchFolder scratch;
    writeWav (scratch.file ("track.wav"), stereoTrack (sampleRate), sampleRate);

    const auto run = runRenderer (scratch.folder,
                                  { "track.wav",
                                    "-o",
                                    "rendered",
                                    "--picture",
                                    "rendered.png",
                                    "--sound",
                                    "Midnight Arpeggio",
                                    "--set",
                                    "bends=on",
                                    "--set",
                                    "tempo=90",
                                    "--input-channel",
                                    "right",
                                    "--block",
                                    std::to_string (blockSize),
                                    "--tail",
                                    "0" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // The reference reads the very samples the tool read.
    double fileRate = 0.0;
    const auto input = readWav (scratch.file ("track.wav"), fileRate);
    const auto expectedAudio = processDirectly (input, fileRate, blockSize, scratch.file ("direct.mid"));

    // The events are compared as text before the raw bytes, since a mismatch then prints readable
    // rows instead of just false. Requiring more than ten rows first keeps two nearly empty files
    // from passing as equal.
    const auto expectedMidi = midiEvents (scratch.file ("direct.mid"));
    ASSERT_GT (expectedMidi.size(), 10u)
        << "the direct run should have generated the plucks' notes, bends and arpeggio";
    EXPECT_EQ (midiEvents (scratch.file ("rendered.mid")), expectedMidi)
        << "the tool's MIDI file differs from the processor's export";
    juce::MemoryBlock renderedBytes, exportedBytes;
    ASSERT_TRUE (scratch.file ("rendered.mid").loadFileAsData (renderedBytes));
    ASSERT_TRUE (scratch.file ("direct.mid").loadFileAsData (exportedBytes));
    EXPECT_TRUE (renderedBytes == exportedBytes)
        << "the tool's MIDI file is not byte for byte the processor's export";

    double renderedRate = 0.0;
    const auto renderedAudio = readWav (scratch.file ("rendered.wav"), renderedRate);
    EXPECT_EQ (renderedRate, sampleRate);
    ASSERT_EQ (renderedAudio.getNumChannels(), 2);
    ASSERT_EQ (renderedAudio.getNumSamples(), expectedAudio.getNumSamples());

    // The WAV holds 24 bits, so the samples agree to within its step.
    float largestDifference = 0.0f;
    // Only the largest difference is kept, so a mismatch gives one failure and not one for each
    // sample.
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < expectedAudio.getNumSamples(); ++n)
            largestDifference =
                juce::jmax (largestDifference,
                            std::abs (renderedAudio.getSample (channel, n) - expectedAudio.getSample (channel, n)));
    // One step of a 24-bit sample is 2 to the power of -23, about 1.2e-7, so the limit leaves room
    // for one step of rounding but not for two.
    EXPECT_LT (largestDifference, 2.0e-7f) << "the tool's audio differs from the processor's output";

    const auto picture = juce::ImageFileFormat::loadFrom (scratch.file ("rendered.png"));
    EXPECT_TRUE (picture.isValid()) << "the picture should be a PNG file";
    EXPECT_NE (run.out.find ("notes found"), std::string::npos) << "the summary should list the notes:\n" << run.out;
}

TEST (RenderedMidi, AMidiInputPlaysItsNotesOnTheSynthAndRunsOnPastTheLastEventForTheRelease)
{
    ScratchFolder scratch;

    juce::MidiMessageSequence notes;
    // At 960 ticks to the quarter, tick 960 is 1.0 s, 1440 is 1.5 s and 2400 is 2.5 s: the first
    // note sounds from 0 to 1 s, the second from 1.5 to 2.5 s.
    notes.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 0.0); // 60 BPM: a quarter note is a second
    notes.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 57), 960.0);
    notes.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 60), 1440.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 64), 2400.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (notes);
    {
        // The inner scope closes the stream, which flushes it to disk before the tool opens the
        // file.
        juce::FileOutputStream stream (scratch.file ("notes.mid"));
        ASSERT_TRUE (file.writeTo (stream));
    }

    const auto run = runRenderer (scratch.folder, { "--midi-in", "notes.mid", "--rate", "32000", "-o", "played" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    double rate = 0.0;
    const auto audio = readWav (scratch.file ("played.wav"), rate);
    EXPECT_EQ (rate, 32000.0);
    // The last event at 2.5 s, then the processor's tail of 2 s.
    EXPECT_NEAR (audio.getNumSamples() / rate, 4.5, 0.01);
    // Measures from 0.2 to 0.7 s, well inside the first note.
    EXPECT_GT (audio.getRMSLevel (0, juce::roundToInt (0.2 * rate), juce::roundToInt (0.5 * rate)), 0.01f)
        << "the first note should sound";
    // Covers the last 0.1 s, from about 4.4 s on, which is some 1.9 s after the second note-off.
    EXPECT_LT (
        audio.getMagnitude (0, audio.getNumSamples() - juce::roundToInt (0.1 * rate), juce::roundToInt (0.1 * rate)),
        1.0e-3f)
        << "the release should have died away by the end";

    const auto events = midiEvents (scratch.file ("played.mid"));
    // In the rows from midiEvents the status byte follows the colon, and a note-on has a status
    // from 90 to 9f, so ": 9" counts note-ons on whichever channel they are.
    const auto noteOns = std::count_if (
        events.begin(), events.end(), [] (const std::string& e) { return e.find (": 9") != std::string::npos; });
    EXPECT_EQ (noteOns, 2) << "both notes should reach the MIDI take";
    // MIDI notes 57 and 64 are A3 and E4 when 60 is written as C4.
    EXPECT_NE (run.out.find ("A3"), std::string::npos) << "the summary should list A3:\n" << run.out;
    EXPECT_NE (run.out.find ("E4"), std::string::npos) << "the summary should list E4:\n" << run.out;
}
// One case of the test below. Its phrase has no line end, since the test adds it, and settings are
// extra arguments for the tool, empty for the defaults.
struct TakeEnd
{
    const char* what;
    const char* phrase; // as examples/phrase.txt has it
    std::vector<std::string> settings;
    double noteOnSeconds; // where the file's one note begins, within the tracker's 50 ms
};

// A note still sounding at the input's end lasts until then in the MIDI file,
// though the audio runs on past it for the release.
TEST (RenderedMidi, ANoteStillSoundingAtTheInputsEndEndsThereInTheMidiFile)
{
    constexpr double sampleRate = 48000.0;
    constexpr double inputSeconds = 2.5;

    // The first note would last from 0.5 to 3.5 s, so the input's end at 2.5 s cuts it off. The
    // second pluck is over at 0.4 s, and only hold keeps its note going until the end.
    const TakeEnd cases[] = {
        { "a note ringing for the input's last 2 s", "0.50 A2 3.00 0.90", {}, 0.5 },
        { "a short pluck latched by hold, the whole take", "0.10 A2 0.30 0.80", { "--set", "hold=on" }, 0.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder scratch;

        auto guitar = pluckedPhrase (juce::String (c.phrase) + "\n", sampleRate);
        // Brings both phrases to exactly 120000 samples (2.5 s at 48 kHz): a longer one is cut, a
        // shorter one is kept whole and filled up with zeros.
        guitar.setSize (1, juce::roundToInt (inputSeconds * sampleRate), true, true);
        writeWav (scratch.file ("guitar.wav"), guitar, sampleRate);

        auto arguments = std::vector<std::string> { "guitar.wav", "-o", "played" };
        arguments.insert (arguments.end(), c.settings.begin(), c.settings.end());
        const auto run = runRenderer (scratch.folder, arguments);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        juce::MidiFile file;
        juce::FileInputStream stream (scratch.file ("played.mid"));
        ASSERT_TRUE (stream.openedOk() && file.readFrom (stream));
        // A MidiFile reads its time stamps as ticks; this rewrites them in place, so it has to
        // come before the comparisons in seconds.
        file.convertTimestampTicksToSeconds();

        // The pointers refer to messages owned by file, which must stay alive and unchanged while
        // they are used.
        std::vector<const juce::MidiMessage*> notes;
        for (const auto* holder : *file.getTrack (0))
            if (holder->message.isNoteOnOrOff())
                notes.push_back (&holder->message);

        // Fatal on purpose of indexing: the lines below read notes[0] and notes[1], which exist
        // only if this holds.
        ASSERT_EQ (notes.size(), 2u) << "the take should hold one note:\n" << run.out;
        EXPECT_NEAR (notes[0]->getTimeStamp(), c.noteOnSeconds, 0.05) << "the note began elsewhere";
        EXPECT_TRUE (notes[1]->isNoteOff());
        // Far tighter than the 0.05 s allowed for the start: the start depends on when the tracker
        // notices the pluck, whereas the end is set by the input's length.
        EXPECT_NEAR (notes[1]->getTimeStamp(), inputSeconds, 0.001) << "the note did not last until the input's end";
    }
}
} // namespace fretlark::render::test
