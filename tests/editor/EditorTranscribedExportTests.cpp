/*
 * Checks the transcribed export in two parts: where its button sits at several window sizes, and
 * what an export does with a synthesised guitar. Notes are recorded by running plucked strings
 * through processBlock with record on. Tests that need a file pass it straight to
 * finishTranscribedExport, with no dialog, and the tests that wait pump messages until the
 * inspector reports no running transcription. The written file is then read back and compared with
 * the notes and times that record() returned.
 */
#include "EditorTestSupport.h"

#include "EngineTestSupport.h"
#include "MidiFileNotes.h"

#include <typeinfo>
#include <vector>

namespace
{
using namespace editortest;

// The recording advances in whole blocks of 512 / 48000 s, about 10.7 ms, so every pick falls on a
// block boundary.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct PlayedNote
{
    // The length is a minimum: record() rounds it up to whole blocks.
    int note;
    double seconds;
};

// Three picked notes, each let ring until the next.
const std::vector<PlayedNote> phrase { { 52, 0.7 }, { 57, 0.7 }, { 62, 0.9 } };

// Window-pixel bounds of a child, as drawn.
juce::Rectangle<float> drawnBounds (juce::Component& child)
{
    // getBounds() leaves out a component's own transform, so it is applied here; without it,
    // scaled controls would be compared at their unscaled positions.
    return child.getBounds().toFloat().transformedBy (child.getTransform());
}

juce::String describe (juce::Component& child)
{
    // Buttons are named by their caption in failure messages; other controls have no common text,
    // so their type and position have to do.
    if (auto* button = dynamic_cast<juce::Button*> (&child))
        return button->getButtonText();
    return typeid (child).name() + juce::String (" at ") + drawnBounds (child).toString();
}

class EditorTranscribedExport : public EditorTest
{
protected:
    EditorTranscribedExport() { processor->prepareToPlay (rate, blockSize); }

    // TemporaryFile only chooses a name, so the folder is made here. It is removed with its
    // contents in TearDown, because deleting it as a plain file fails while it still holds
    // something.
    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    // Records the notes on a plucked string into the take, block by block,
    // and gives the seconds at which each was picked.
    std::vector<double> record (const std::vector<PlayedNote>& notes)
    {
        // Record is still on when this returns; a test that needs it off must turn it off itself.
        setPlain (P::record, 1.0f);
        std::vector<double> picks;
        double at = 0.0;
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        for (const auto& played : notes)
        {
            // The time comes from the blocks processed so far, not from the nominal lengths, so
            // the rounding of earlier notes is included.
            picks.push_back (at);
            const auto hz = juce::MidiMessage::getMidiNoteInHertz (played.note);
            quillon::test::PluckedString string (hz, 0.5f, rate);
            // A note of 0.7 s is 33600 samples, which takes 66 blocks or 33792 samples, so the
            // second pick of the phrase lies at 0.704 s and not at 0.7 s.
            for (int done = 0; done < (int) (played.seconds * rate); done += blockSize)
            {
                // processBlock works in place on both buffers, so the audio is written afresh and
                // the MIDI emptied before each call; otherwise the output of one block would be
                // the input of the next.
                for (int i = 0; i < blockSize; ++i)
                    audio.setSample (0, i, string.next());
                audio.copyFrom (1, 0, audio, 0, 0, blockSize);
                midi.clear();
                processor->processBlock (audio, midi);
                at += blockSize / rate;
            }
        }
        return picks;
    }

    // A generous bound, only so that a hung export fails rather than stalls.
    ::testing::AssertionResult waitForTheTranscription()
    {
        // 600 rounds of 100 ms make the minute named in the failure. Pumping, rather than
        // sleeping, is what lets the completion arrive and end the wait.
        for (int waited = 0; waited < 600 && inspect.isTranscribing(); ++waited)
            pumpMessages (100);
        if (inspect.isTranscribing())
            return ::testing::AssertionFailure() << "the transcribed export has not finished after a minute";
        return ::testing::AssertionSuccess();
    }

    // The file that exports are expected to write, including the one that was asked for as
    // lick.txt.
    juce::File target() const { return folder.getFile().getChildFile ("lick.mid"); }

    juce::TemporaryFile folder;
};

using fretlark::test::noteOnsIn;

struct LayoutSize
{
    int width, height;
};

class TranscribedExportLayout : public EditorTest, public ::testing::WithParamInterface<LayoutSize>
{
};

// The button sits in the take's panel, under the take's own export, and no
// two controls of the editor share a pixel at any size the window allows.
// The painted texts next to it end before it begins.
TEST_P (TranscribedExportLayout, SitsBelowTheTakesExportOverlappingNothing)
{
    const auto size = GetParam();
    editor->setSize (size.width, size.height);
    // Width and height scale separately from the 1100 x 760 design: a window of 1540 x 608 gives
    // 1.4 across and 0.8 down.
    const auto scale = juce::AffineTransform::scale (size.width / 1100.0f, size.height / 760.0f);

    auto& button = inspect.transcribedExportButton();
    EXPECT_TRUE (button.isVisible());
    EXPECT_EQ (button.getParentComponent(), editor.get());
    // At 1.4 by 0.8 the design position 930, 379 becomes 1302, 303.2. Both sides are rounded to
    // whole pixels so that float error does not count as a move.
    EXPECT_EQ (drawnBounds (button).toNearestInt(), juce::Rectangle<float> (930, 379, 128, 27).transformedBy (scale).toNearestInt())
        << "not below EXPORT .MID at " << size.width << " x " << size.height;

    const auto takePanel = juce::Rectangle<float> (766, 132, 310, 300).transformedBy (scale);
    for (auto* child : { &button, &inspect.routingButton(), &inspect.exportButton() })
        EXPECT_TRUE (takePanel.contains (drawnBounds (*child))) << child->getButtonText() << " leaves its panel";

    // Hidden children are left out, since they may lie under a visible control without anyone
    // seeing it.
    std::vector<juce::Component*> visible;
    for (auto* child : editor->getChildren())
        if (child->isVisible())
            visible.push_back (child);

    // Starting b after a tests each pair once and never a control against itself.
    for (size_t a = 0; a < visible.size(); ++a)
        for (size_t b = a + 1; b < visible.size(); ++b)
            EXPECT_FALSE (drawnBounds (*visible[a]).intersects (drawnBounds (*visible[b])))
                << describe (*visible[a]) << " overlaps " << describe (*visible[b]) << " at " << size.width << " x "
                << size.height;

    // Captions as painted, in design units, in the font they are painted
    // with: 10 high, centred in a box 20 high.
    struct PaintedText
    {
        const char* text;
        float x, y;
    };
    // These texts are not child components, so the pairwise check above cannot see them; their
    // boxes are rebuilt from the design positions.
    const PaintedText texts[] = {
        { "03 / MIDI OUTPUT + TAKE", 784, 140 },
        { "16384 EVENTS / TAKE FULL", 784, 358 },
    };
    const juce::Font captionFont { juce::FontOptions (10.0f) };
    for (const auto& painted : texts)
    {
        // The 5 added to y is half of what a 10 high text leaves free in a 20 high box: the first
        // caption's ink runs from 145 to 155.
        const auto ink = juce::Rectangle<float> (painted.x,
                                                 painted.y + 5.0f,
                                                 juce::GlyphArrangement::getStringWidth (captionFont, painted.text),
                                                 10.0f)
                             .transformedBy (scale);
        for (auto* child : visible)
            EXPECT_FALSE (ink.intersects (drawnBounds (*child))) << painted.text << " runs under " << describe (*child);
    }
}

// The first three sizes keep the design's proportions, at 0.8, 1 and 1.4; the last two stretch one
// axis while shrinking the other, which shows up a control that scales by a single factor.
INSTANTIATE_TEST_SUITE_P (Sizes,
                          TranscribedExportLayout,
                          ::testing::Values (LayoutSize { 880, 608 }, LayoutSize { 1100, 760 },
                                             LayoutSize { 1540, 1064 }, LayoutSize { 1540, 608 }, LayoutSize { 880, 1064 }));

TEST_F (EditorTranscribedExport, IsOfferedOnceGuitarIsCapturedAndPressingItStopsRecording)
{
    editor->timerCallback();
    EXPECT_FALSE (inspect.transcribedExportButton().isEnabled()) << "offered with nothing recorded";

    // With SEND MIDI off the take stays empty, but the guitar is still kept.
    setPlain (P::midiOut, 0.0f);
    record ({ { 57, 0.5 } });
    // The captured guitar is not expected at once, so it is polled for up to 500 x 20 ms, or ten
    // seconds.
    for (int waited = 0; waited < 500 && ! processor->hasCapturedTake(); ++waited)
        pumpMessages (20);
    ASSERT_TRUE (processor->hasCapturedTake()) << "the processor captured no guitar while recording";
    ASSERT_EQ (processor->takeCount(), 0);
    editor->timerCallback();
    EXPECT_TRUE (inspect.transcribedExportButton().isEnabled()) << "not offered for the guitar recorded with the take";
    EXPECT_FALSE (inspect.exportButton().isEnabled());
    EXPECT_EQ (inspect.transcribedExportButton().getButtonText(), "TRANSCRIBED .MID");

    // record() left recording on, so the zero expected below can only come from this press.
    inspect.transcribedExportButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (plainValueOf (*processor, P::record), 0.0f) << "recording went on while the save dialog was open";
    EXPECT_FALSE (inspect.recordButton().getToggleState());
    EXPECT_NE (inspect.chooser(), nullptr) << "no save dialog was opened";

    const auto proposed = QuillonEditor::proposedTranscribedExportFile();
    EXPECT_EQ (proposed.getFileName(), "Fretlark-transcribed.mid");
    EXPECT_EQ (proposed.getParentDirectory(), QuillonEditor::proposedExportFile().getParentDirectory())
        << "the two exports propose different folders";
}

TEST_F (EditorTranscribedExport, AChosenFileReceivesTheTranscribedNotesAtTheirPicks)
{
    const auto picks = record (phrase);
    setPlain (P::record, 0.0f);
    editor->timerCallback();
    keepSnapshot (*editor, "editor-with-a-take");

    // The chosen name ends in .txt on purpose: the notes must land in lick.mid, and no lick.txt
    // may appear.
    editor->finishTranscribedExport (folder.getFile().getChildFile ("lick.txt"));
    ASSERT_TRUE (waitForTheTranscription());
    EXPECT_EQ (openAlertWindow(), nullptr) << "a plain success brought up a message box";
    EXPECT_FALSE (folder.getFile().getChildFile ("lick.txt").exists());

    const auto notes = noteOnsIn (target());
    // The sizes must agree before the loop, which uses one index for the notes read, the phrase
    // and the picks.
    ASSERT_EQ (notes.size(), phrase.size()) << "lick.mid is missing, no MIDI file, or has other notes than were played";
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ (notes[i].note, phrase[i].note) << "note " << i;
        // The tolerance of 30 ms is a little under three blocks.
        EXPECT_NEAR (notes[i].seconds, picks[i], 0.03) << "note " << i << " is not at its pick";
    }
}

// The completion is delivered on the message thread, so until messages are
// pumped the export counts as running, however fast it went.
TEST_F (EditorTranscribedExport, WhileItRunsTheButtonShowsProgressAndStartsNoSecondRun)
{
    record (phrase);

    // No messages are pumped from here until waitForTheTranscription(), or the completion could
    // arrive and end the run while its progress is being checked.
    editor->finishTranscribedExport (target());
    editor->timerCallback();
    auto& button = inspect.transcribedExportButton();
    EXPECT_TRUE (button.getButtonText().startsWith ("TRANSCRIBING ")) << button.getButtonText();
    EXPECT_TRUE (button.getButtonText().endsWith (" %")) << button.getButtonText();
    EXPECT_TRUE (button.getToggleState()) << "a running export is not lit";
    EXPECT_TRUE (button.isEnabled()) << "a running export is drawn greyed out";

    // An accepted press switches recording off, so turning it on first makes a press that was
    // wrongly accepted visible.
    setPlain (P::record, 1.0f);
    editor->exportTranscribedTake();
    EXPECT_EQ (inspect.chooser(), nullptr) << "a second export was offered while one runs";
    EXPECT_EQ (plainValueOf (*processor, P::record), 1.0f) << "pressing the running export changed the recording";
    setPlain (P::record, 0.0f);

    ASSERT_TRUE (waitForTheTranscription());
    editor->timerCallback();
    EXPECT_EQ (button.getButtonText(), "TRANSCRIBED .MID");
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (EditorTranscribedExport, NothingCapturedIsRefusedInAWarningBox)
{
    editor->finishTranscribedExport (target());
    ASSERT_TRUE (waitForTheTranscription());
    // The wait ends as soon as the transcription is gone; this gives the message box time to open.
    pumpMessages (100);

    auto* warning = openAlertWindow();
    ASSERT_NE (warning, nullptr) << "a refused export was not reported";
    EXPECT_EQ (warning->getName(), "Fretlark transcribed export");
    EXPECT_FALSE (target().exists());
    // A box left open would be found by openAlertWindow() in a later test that expects none.
    dismiss (*warning);
}

// The processor outlives the editor; the export must not outlive either half
// way, nor call back into a window that is gone.
TEST_F (EditorTranscribedExport, ClosingTheEditorWhileItRunsLeavesAWholeFileAndNoMessage)
{
    // Three phrases make nine notes, which gives the export more work to be in the middle of when
    // the editor closes.
    std::vector<PlayedNote> longer;
    for (int repeat = 0; repeat < 3; ++repeat)
        longer.insert (longer.end(), phrase.begin(), phrase.end());
    record (longer);

    editor->finishTranscribedExport (target());
    editor.reset();
    // The file is read with no pumping or waiting in between, so it must be complete by the time
    // the editor's destructor returns.
    EXPECT_EQ (noteOnsIn (target()).size(), longer.size()) << "the editor closed before its export was written";

    // Anything still queued for the closed editor would be delivered here, where it could bring up
    // a box or touch the destroyed window.
    pumpMessages (200);
    EXPECT_EQ (openAlertWindow(), nullptr) << "a closed editor's export brought up a message box";
}
} // namespace
