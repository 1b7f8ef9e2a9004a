#include "EditorTestSupport.h"

#include "EngineTestSupport.h"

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

    juce::TemporaryFile folder;
};

TEST_F (EditorExport, AChosenFileReceivesTheTakeUnderItsMidName)
{
    setPlain (P::record, 1.0f);
    processorInspector.emit (quillon::test::noteOn (60, 100), 0);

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
    processorInspector.emit (quillon::test::noteOn (60, 100), 0);

    editor->finishExport (juce::File());
    pumpMessages (100);
    EXPECT_EQ (openAlertWindow(), nullptr) << "cancelling brought up a message box";
}

TEST_F (EditorExport, AFailedExportIsShownInAWarningBox)
{
    editor->finishExport (folder.getFile().getChildFile ("empty.mid"));
    pumpMessages (100);

    auto* warning = openAlertWindow();
    ASSERT_NE (warning, nullptr) << "exporting an empty take was not reported";
    EXPECT_EQ (warning->getName(), "Fretlark MIDI export");
    dismiss (*warning);
}
} // namespace
