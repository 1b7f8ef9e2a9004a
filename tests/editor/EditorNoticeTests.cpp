/*
 * Reads EditorStatus from a fresh processor and checks the notices it gives for audio device
 * trouble and for a full take. Device trouble arrives through a globally registered reporter
 * function, which a scoped helper installs before the status is read and removes afterwards. The
 * take notice depends only on what was recorded into the processor.
 */
#include "EditorTestSupport.h"

#include "AudioDeviceTrouble.h"
#include "EditorStatus.h"
#include "RecordedTake.h"

namespace
{
using namespace editortest;
using fretlark::AudioDeviceTrouble;

// The reporter is a plain function that can carry no state, so the trouble it returns is kept
// here.
AudioDeviceTrouble reportedTrouble = AudioDeviceTrouble::none;
AudioDeviceTrouble reportTrouble() { return reportedTrouble; }

// The reporter the standalone application would set, for one test.
struct ReportedTrouble
{
    explicit ReportedTrouble (AudioDeviceTrouble trouble)
    {
        // The value is stored before the reporter is installed, so a call can't return the
        // previous case's trouble.
        reportedTrouble = trouble;
        fretlark::setAudioDeviceTroubleReporter (&reportTrouble);
    }
    ~ReportedTrouble() { fretlark::setAudioDeviceTroubleReporter (nullptr); }
};

constexpr auto whereToChoose = " / CHOOSE ONE UNDER \"Options\", THEN \"Audio/MIDI Settings...\"";

TEST (EditorDeviceNotice, APlugInWhoseHostReportsNothingShowsNone)
{
    P processor;
    const auto status = EditorStatus::read (processor);
    EXPECT_TRUE (status.statusNotice.isEmpty()) << "a plug-in showed: " << status.statusNotice;
}

TEST (EditorDeviceNotice, SaysWhatIsMissingAndWhereToChooseIt)
{
    const struct
    {
        AudioDeviceTrouble trouble;
        juce::String notice;
    } cases[] = {
        { AudioDeviceTrouble::none, {} },
        { AudioDeviceTrouble::noDevice, juce::String ("NO AUDIO DEVICE IS WORKING") + whereToChoose },
        { AudioDeviceTrouble::noInput, juce::String ("NO AUDIO INPUT IS OPEN") + whereToChoose },
        { AudioDeviceTrouble::noOutput, juce::String ("NO AUDIO OUTPUT IS OPEN") + whereToChoose },
    };

    for (const auto& c : cases)
    {
        // This must be a named variable: an unnamed temporary would remove the reporter again
        // before the status is read.
        const ReportedTrouble reported (c.trouble);
        P processor;
        const auto status = EditorStatus::read (processor);
        EXPECT_EQ (status.statusNotice, c.notice) << "trouble " << (int) c.trouble;
        EXPECT_EQ (status.noticeIsTrouble, c.notice.isNotEmpty()) << "trouble " << (int) c.trouble;
        // The status bar's own texts stay as they are beneath it.
        EXPECT_EQ (status.noteLine, "LISTENING / PLAY SINGLE NOTES") << "trouble " << (int) c.trouble;
    }
}

TEST (EditorTakeNotice, AFullTakeSaysNothingMoreIsRecordedAndWhatTheExportHolds)
{
    for (const bool full : { false, true })
    {
        P processor;
        // The full flag outweighs the count of 12: with it the take line reads 16384 events,
        // without it 12.
        recordNotes (processor.take, 12, full);
        const auto status = EditorStatus::read (processor);
        EXPECT_EQ (status.takeNotice,
                   full ? "TAKE FULL: NOTHING MORE IS BEING RECORDED\nEXPORT .MID HOLDS EVERYTHING UP TO HERE" : "")
            << (full ? "full take" : "take with room");
        EXPECT_EQ (status.takeLine, full ? "16384 EVENTS / TAKE FULL" : "12 EVENTS / 16,384 MAX");
    }
}
} // namespace
