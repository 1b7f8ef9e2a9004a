/*
 * Checks that a recorded take isn't lost unnoticed: clearing asks first if the take has changed
 * since its last export, exporting confirms where it wrote, and a full take shows a notice. Notes
 * are put directly into the take and exports go through finishExport, so neither audio nor a file
 * dialog is needed. The processor's takeNeedsExport links the steps: a new note raises it and an
 * export lowers it.
 */
#include "EditorTestSupport.h"

#include "EngineTestSupport.h"
#include "RecordedTake.h"

namespace
{
using namespace editortest;

class EditorTakeSafety : public EditorTest
{
protected:
    void recordANote()
    {
        setPlain (P::record, 1.0f);
        processor->take.add (quillon::test::noteOn (60, 100), 0);
    }

    juce::File scratchFile (const char* name) const
    {
        // The time in milliseconds keeps names from separate runs apart. Nothing is created here.
        // The names passed in end in .mid, so an export writes to exactly this path and the caller
        // can delete it.
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("fretlark-take-safety-" + juce::String (juce::Time::currentTimeMillis()) + "-" + name);
    }
};

// What CLEAR TAKE does, by whether the take was exported since it changed and
// how the prompt, if any, is answered.
TEST_F (EditorTakeSafety, ClearTakeAsksOnlyForATakeNoExportHasWritten)
{
    const struct
    {
        const char* name;
        bool exportFirst;
        const char* answer; // nullptr: no prompt expected
        bool cleared;
    } cases[] = {
        { "unexported, kept", false, "Keep Take", false },
        { "unexported, cleared", false, "Clear Take", true },
        { "exported", true, nullptr, true },
    };

    for (const auto& c : cases)
    {
        // The cases share one processor, so a clear requested in the case before has to be
        // withdrawn, or the flag checked below would already be set.
        processor->clearTakeRequest.store (false);
        processor->takeWasCleared();
        recordANote();
        if (c.exportFirst)
        {
            const auto file = scratchFile ("exported.mid");
            editor->finishExport (file);
            // The file is gone before the click, yet no prompt is expected: what counts is that
            // the take was exported.
            file.deleteFile();
        }

        inspect.clearButton().triggerClick();
        // triggerClick only posts the click, so messages must run before the button acts and a
        // prompt can appear.
        pumpMessages();
        if (c.answer == nullptr)
        {
            EXPECT_EQ (openAlertWindow(), nullptr) << c.name << ": CLEAR TAKE asked about an exported take";
        }
        else
        {
            ASSERT_TRUE (answerAlert (c.answer))
                << c.name << ": CLEAR TAKE did not ask, or its prompt has no \"" << c.answer << "\"";
        }

        // Only the request is checked. No audio block is processed here, so the flag keeps the
        // value the click gave it.
        EXPECT_EQ (processor->clearTakeRequest.load(), c.cleared) << c.name;
        if (! c.cleared)
        {
            EXPECT_TRUE (processor->takeNeedsExport()) << c.name << ": a kept take no longer needs exporting";
        }
    }
}

TEST_F (EditorTakeSafety, ATakeThatGrowsAfterItsExportNeedsExportingAgain)
{
    recordANote();
    EXPECT_TRUE (processor->takeNeedsExport());
    const auto file = scratchFile ("grown.mid");
    editor->finishExport (file);
    EXPECT_FALSE (processor->takeNeedsExport()) << "an exported take still counts as unexported";
    recordANote();
    EXPECT_TRUE (processor->takeNeedsExport()) << "a take grown after its export counts as exported";
    file.deleteFile();
}

TEST_F (EditorTakeSafety, AnExportSaysWhereItWroteWhileTheTakeStaysAsWritten)
{
    recordANote();
    const auto file = scratchFile ("said.mid");
    editor->finishExport (file);
    const auto snapshot = keepSnapshot (*editor, "editor-after-an-export");
    EXPECT_EQ (openAlertWindow(), nullptr) << "a plain success brought up a message box";
    EXPECT_EQ (inspect.exportConfirmation(),
               "WROTE " + file.getFileName() + " IN " + file.getParentDirectory().getFullPathName());
    // No messages are pumped between this note and the check, so the confirmation must vanish with
    // the change itself, without waiting for a timer.
    recordANote();
    EXPECT_TRUE (inspect.exportConfirmation().isEmpty()) << "the confirmation stayed once the take changed";
    file.deleteFile();
}

TEST_F (EditorTakeSafety, AFullTakeShowsItsNoticeBesideRecordTake)
{
    recordNotes (processor->take, P::maxTakeEvents, true);
    setPlain (P::record, 1.0f);
    // The pixel checked below is given in the coordinates of the 1100 x 760 layout, so the editor
    // must have that size.
    editor->setSize (1100, 760);
    const auto image = keepSnapshot (*editor, "editor-with-a-full-take");
    // The notice's coral band below the take's buttons.
    EXPECT_EQ (image.getPixelAt (1000, 426), juce::Colour (0xffff9a91))
        << "no notice beside RECORD TAKE for a full take";
}
} // namespace
