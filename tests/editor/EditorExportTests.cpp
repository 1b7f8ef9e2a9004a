/*
 * Calls the editor's export step directly, with no file dialog, and checks the file on disk and
 * any message box that follows. The plain test covers only how a chosen path becomes a .mid path.
 * The fixtures add a temporary folder, and the last one also makes that folder HOME, so the
 * proposed save location depends on what each layout creates there. Message boxes are looked for
 * after messages have been pumped, and one that is found is dismissed before the test goes on.
 */
#include "EditorTestSupport.h"

#include "EngineTestSupport.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
using namespace editortest;

struct ExtensionCase
{
    const char* chosen;
    const char* written;
};

TEST (ExportTarget, TheChosenFileIsAlwaysWrittenAsAMidFile)
{
    // Only the last extension is replaced, so riff.take.midi keeps its inner dot and becomes
    // riff.take.mid, while a bare riff gains .mid.
    const ExtensionCase cases[] = {
        { "/tmp/riff", "/tmp/riff.mid" },
        { "/tmp/riff.txt", "/tmp/riff.mid" },
        { "/tmp/riff.mid", "/tmp/riff.mid" },
        { "/tmp/riff.take.midi", "/tmp/riff.take.mid" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QuillonEditor::midiFileFor (juce::File (c.chosen)).getFullPathName(), c.written) << c.chosen;
}

class EditorExport : public EditorTest
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    // A TemporaryFile only picks an unused path. SetUp turns that path into a directory, and
    // TearDown removes it with its contents before this member is destroyed.
    juce::TemporaryFile folder;
};

TEST_F (EditorExport, AChosenFileReceivesTheTakeUnderItsMidName)
{
    setPlain (P::record, 1.0f);
    // The note goes straight into the take, so no audio has to be processed to have something to
    // export.
    processor->take.add (quillon::test::noteOn (60, 100), 0);

    editor->finishExport (folder.getFile().getChildFile ("riff.txt"));

    const auto written = folder.getFile().getChildFile ("riff.mid");
    ASSERT_TRUE (written.existsAsFile()) << "nothing was written to riff.mid";
    EXPECT_FALSE (folder.getFile().getChildFile ("riff.txt").exists());

    juce::FileInputStream stream (written);
    juce::MidiFile midiFile;
    EXPECT_TRUE (midiFile.readFrom (stream)) << "riff.mid is no MIDI file";
}

TEST_F (EditorExport, ACancelledDialogEndsTheExportSilently)
{
    setPlain (P::record, 1.0f);
    processor->take.add (quillon::test::noteOn (60, 100), 0);

    // An empty File is what JUCE's file chooser gives when the user cancels.
    editor->finishExport (juce::File());
    pumpMessages (100);
    EXPECT_EQ (openAlertWindow(), nullptr) << "cancelling brought up a message box";
}

TEST_F (EditorExport, AFailedExportIsShownInAWarningBox)
{
    // No note was added, so the take is empty and the export has nothing to write.
    editor->finishExport (folder.getFile().getChildFile ("empty.mid"));
    pumpMessages (100);

    auto* warning = openAlertWindow();
    ASSERT_NE (warning, nullptr) << "exporting an empty take was not reported";
    EXPECT_EQ (warning->getName(), "Fretlark MIDI export");
    // openAlertWindow searches the whole desktop, so a box left open here could be taken for one
    // raised by a later test.
    dismiss (*warning);
}

// A home folder of the test's own, put in HOME for the test's length, so the
// proposal is worked out from folders the test made.
class ProposedExport : public EditorExport
{
protected:
    void SetUp() override
    {
        EditorExport::SetUp();
        // The value is copied because setenv may invalidate the pointer getenv returned. An empty
        // optional records that HOME was unset, which differs from being set to an empty string.
        if (const auto* home = std::getenv ("HOME"))
            savedHome = home;
        ASSERT_EQ (setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1), 0);
    }

    void TearDown() override
    {
        // HOME is put back before the base class deletes the folder it names.
        if (savedHome.has_value())
            setenv ("HOME", savedHome->c_str(), 1);
        else
            unsetenv ("HOME");
        EditorExport::TearDown();
    }

    juce::File home() const { return folder.getFile(); }

    std::optional<std::string> savedHome;
};

struct HomeLayout
{
    const char* what;
    const char* madeFolder; // made under the home folder, or nullptr
    const char* userDirs; // ~/.config/user-dirs.dirs, or nullptr
    const char* proposedFolder; // relative to the home folder
};

// The last two layouts share the same user-dirs line and differ only in whether Papers exists:
// with it the proposal is Papers, without it the home folder itself, written ".".
const HomeLayout homeLayouts[] = {
    { "a home without Documents", nullptr, nullptr, "." },
    { "a home with Documents", "Documents", nullptr, "Documents" },
    { "a documents folder named by the desktop", "Papers", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "Papers" },
    { "a named documents folder that is missing", nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "." },
};

TEST_F (ProposedExport, LiesInAFolderThatExistsSoSavingThereWritesTheTake)
{
    for (const auto& layout : homeLayouts)
    {
        SCOPED_TRACE (layout.what);
        if (layout.madeFolder != nullptr)
        {
            ASSERT_TRUE (home().getChildFile (layout.madeFolder).createDirectory());
        }
        if (layout.userDirs != nullptr)
        {
            ASSERT_TRUE (home().getChildFile (".config").createDirectory());
            ASSERT_TRUE (home().getChildFile (".config/user-dirs.dirs").replaceWithText (layout.userDirs));
        }

        const auto proposed = QuillonEditor::proposedExportFile();
        EXPECT_EQ (proposed.getParentDirectory(), home().getChildFile (layout.proposedFolder))
            << "proposed " << proposed.getFullPathName();
        EXPECT_EQ (proposed.getFileName(), "Fretlark-guitar.mid");

        setPlain (P::record, 1.0f);
        processor->take.add (quillon::test::noteOn (60, 100), 0);
        editor->finishExport (proposed);
        pumpMessages (100);
        EXPECT_TRUE (proposed.existsAsFile()) << "saving at the proposed " << proposed.getFullPathName() << " failed";
        if (auto* warning = openAlertWindow())
        {
            ADD_FAILURE() << "the export was refused with a warning box";
            dismiss (*warning);
        }

        // Each layout needs an empty home. Without this, the Papers folder made for the third
        // layout would still exist in the fourth, which expects it to be missing.
        for (const auto& entry :
             juce::RangedDirectoryIterator (home(), false, "*", juce::File::findFilesAndDirectories))
            entry.getFile().deleteRecursively();
    }
}
} // namespace
