/*
 * Builds a table of situations, each pairing the values published for the editor with the texts
 * and meter width it should show. The test writes those values directly into a fresh processor,
 * without running audio, and reads them back through EditorStatus. Situations are made by copying
 * an earlier one and changing some fields, so whatever a copy doesn't set is still checked against
 * its source's expectation.
 */
#include "EditorTestSupport.h"

#include "EditorStatus.h"
#include "RecordedTake.h"

namespace
{
using namespace editortest;

// What the audio side has published, and what the status must then show.
struct Situation
{
    const char* name;
    // A note of -1 means none, which shows as the listening text and an empty OUT.
    int note = -1, velocity = 0, outputNote = -1;
    float confidence = 0.0f, inputLevel = 0.0f;
    int takeCount = 0;
    bool takeFull = false;
    int learnTarget = -1;
    float source = 0.0f;

    // The expected values have no defaults, so a new situation should start from atStartUp or a
    // copy of it; otherwise these pointers are uninitialized.
    const char* noteLine;
    const char* confidenceLine;
    float meterWidth;
    const char* takeLine;
    const char* hintLine;
};

Situation atStartUp()
{
    Situation s;
    s.name = "start-up";
    s.noteLine = "LISTENING / PLAY SINGLE NOTES";
    s.confidenceLine = "CONFIDENCE 0%    /    OUT /";
    s.meterWidth = 0.0f;
    s.takeLine = "0 EVENTS / 16,384 MAX";
    s.hintLine = "PLAY A CLEAN GUITAR DI / RAISE INPUT GAIN IF NEEDED";
    return s;
}

std::vector<Situation> situations()
{
    std::vector<Situation> all { atStartUp() };

    // Note 64 is E4 because 60 counts as C4. The confidence of 0.873 shows as 87.3%, and a level
    // of 0.5 fills half of the 258-wide meter, which is 129.
    auto playing = atStartUp();
    playing.name = "E4 played";
    playing.note = 64;
    playing.velocity = 100;
    playing.outputNote = 76;
    playing.confidence = 0.873f;
    playing.inputLevel = 0.5f;
    playing.noteLine = "E4   /   MIDI 64   /   VELOCITY 100";
    playing.confidenceLine = "CONFIDENCE 87.3%    /    OUT 76";
    playing.meterWidth = 129.0f;
    playing.hintLine = "ONE NOTE AT A TIME / VST3 SENDS RECORDABLE MIDI";
    all.push_back (playing);

    // Half confidence reads 50%, without a decimal. OUT stays at 76 because the output note is
    // copied from the situation before.
    auto sharp = playing;
    sharp.name = "C#4 at half confidence";
    sharp.note = 61;
    sharp.velocity = 7;
    sharp.confidence = 0.5f;
    sharp.noteLine = "C#4   /   MIDI 61   /   VELOCITY 7";
    sharp.confidenceLine = "CONFIDENCE 50%    /    OUT 76";
    all.push_back (sharp);

    auto loud = playing;
    loud.name = "input past full scale";
    // Unlimited, 1.7 would give a width of 438.6; the meter must stop at its full 258.
    loud.inputLevel = 1.7f;
    loud.meterWidth = 258.0f;
    all.push_back (loud);

    auto full = atStartUp();
    full.name = "full take";
    full.takeCount = 16384;
    full.takeFull = true;
    full.takeLine = "16384 EVENTS / TAKE FULL";
    all.push_back (full);

    // Both levels expect the same hints, so the input level must not change the hint in MIDI mode,
    // though it still moves the meter.
    for (auto level : { 0.0f, 0.5f })
    {
        auto midiInput = atStartUp();
        midiInput.name = "MIDI input mode";
        midiInput.source = 1.0f;
        midiInput.inputLevel = level;
        midiInput.meterWidth = level * 258.0f;
        midiInput.hintLine = "MIDI INPUT MODE / LAST-NOTE PRIORITY";
        all.push_back (midiInput);

        // Learning is tried with either source, because its hint must take precedence over both
        // the guitar hint and the MIDI one.
        for (auto source : { 0.0f, 1.0f })
        {
            auto learning = midiInput;
            learning.name = "learning";
            learning.source = source;
            learning.learnTarget = 2;
            learning.hintLine = "MOVE A MIDI CC CONTROL TO ASSIGN IT";
            all.push_back (learning);
        }
    }

    return all;
}

TEST (EditorStatusDisplay, ShowsWhatTheAudioSideHasPublished)
{
    for (const auto& s : situations())
    {
        // A new processor for each situation keeps one take or learn target from leaking into the
        // next.
        P processor;
        processor.engine.publishedNote.store (s.note);
        processor.engine.publishedVelocity.store (s.velocity);
        processor.engine.publishedOutputNote.store (s.outputNote);
        processor.engine.publishedConfidence.store (s.confidence);
        processor.inputLevel.store (s.inputLevel);
        recordNotes (processor.take, s.takeCount, s.takeFull);
        processor.learnTarget.store (s.learnTarget);
        processor.set (P::source, s.source);

        const auto status = EditorStatus::read (processor);
        EXPECT_EQ (status.noteLine, s.noteLine) << s.name;
        EXPECT_EQ (status.confidenceLine, s.confidenceLine) << s.name;
        // The width is a float product, so it is compared with a small tolerance.
        EXPECT_NEAR (status.meterWidth, s.meterWidth, 1.0e-3) << s.name;
        EXPECT_EQ (status.takeLine, s.takeLine) << s.name;
        EXPECT_EQ (status.hintLine, s.hintLine) << s.name;
    }
}
} // namespace
