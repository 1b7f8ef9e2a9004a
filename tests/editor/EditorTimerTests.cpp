/*
 * Runs the editor's timer callback by hand and checks the learn lights and the export button
 * against the processor's state. Each behavioural test first changes the processor, through a
 * button, a parameter, a MIDI block or an event put straight into the take, then calls tick() and
 * reads the controls through the inspector. Clicks arrive as messages, so the queue has to be
 * pumped before their effect can be seen.
 */
#include "EditorTestSupport.h"

#include "EngineTestSupport.h"

namespace
{
using namespace editortest;

// Polling the processor: the learn lights and the export button follow what
// the audio side does, one timer tick later.
class EditorPolling : public EditorTest
{
protected:
    EditorPolling() { processor->prepareToPlay (48000.0, 512); }

    void processBlock (juce::MidiBuffer midi = {})
    {
        // The block is silent and has the length given to prepareToPlay, so only the MIDI passed
        // in can change anything.
        juce::AudioBuffer<float> audio (2, 512);
        audio.clear();
        processor->processBlock (audio, midi);
    }

    void clickLearn (size_t target)
    {
        inspect.learnButton (target).triggerClick();
        pumpMessages();
    }

    void tick() { editor->timerCallback(); }

    // Counting all four targets also catches a light that stays on after learning has moved to
    // another button.
    int litLearnButtons()
    {
        int lit = 0;
        for (size_t k = 0; k < 4; ++k)
            lit += inspect.learnButton (k).getToggleState() ? 1 : 0;
        return lit;
    }
};

TEST_F (EditorPolling, TheTimerPollsTwentyFiveTimesASecond)
{
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 40);
}

TEST_F (EditorPolling, LearnButtonsArmDisarmAndMoveLearning)
{
    const char* texts[] = { "LEARN X", "LEARN Y", "LEARN HOLD", "LEARN PANIC" };
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (inspect.learnButton (k).getButtonText(), texts[k]);

    // A button that toggled itself on a click would light up even if the processor had not armed
    // learning.
    for (size_t k = 0; k < 4; ++k)
        EXPECT_FALSE (inspect.learnButton (k).getClickingTogglesState()) << "only the timer may light " << texts[k];

    clickLearn (0);
    EXPECT_EQ (processor->learnTarget.load(), 0) << "LEARN X did not arm learning for X";
    tick();
    EXPECT_TRUE (inspect.learnButton (0).getToggleState());
    EXPECT_EQ (litLearnButtons(), 1);

    clickLearn (0);
    EXPECT_EQ (processor->learnTarget.load(), -1) << "a second click did not disarm";
    tick();
    EXPECT_EQ (litLearnButtons(), 0);

    clickLearn (0);
    clickLearn (2);
    EXPECT_EQ (processor->learnTarget.load(), 2) << "LEARN HOLD did not take learning over";
    tick();
    EXPECT_TRUE (inspect.learnButton (2).getToggleState());
    EXPECT_EQ (litLearnButtons(), 1);
}

TEST_F (EditorPolling, TheLightGoesOutWhenTheProcessorLearnsAController)
{
    clickLearn (1);
    tick();
    ASSERT_TRUE (inspect.learnButton (1).getToggleState());

    juce::MidiBuffer midi;
    // Controller 74 carries the value 90, and ccY must become 74: what is learned is the
    // controller's number, not its value.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 90), 0);
    processBlock (midi);
    ASSERT_EQ (plainValueOf (*processor, P::ccY), 74.0f) << "the processor learned nothing";

    tick();
    EXPECT_EQ (litLearnButtons(), 0);
}

TEST_F (EditorPolling, ExportIsOfferedOnlyWhileTheTakeHoldsEvents)
{
    EXPECT_EQ (inspect.exportButton().getButtonText(), "EXPORT .MID");
    tick();
    EXPECT_FALSE (inspect.exportButton().isEnabled()) << "an empty take can be exported";

    setPlain (P::record, 1.0f);
    // The event goes straight into the take, so no block has to run before the tick.
    processor->take.add (quillon::test::noteOn (60, 100), 0);
    tick();
    EXPECT_TRUE (inspect.exportButton().isEnabled()) << "a recorded event did not enable EXPORT .MID";

    inspect.clearButton().triggerClick();
    pumpMessages();
    ASSERT_TRUE (answerAlert ("Clear Take")) << "CLEAR TAKE did not ask before clearing an unexported take";
    processBlock();
    ASSERT_EQ (processor->takeCount(), 0);
    tick();
    EXPECT_FALSE (inspect.exportButton().isEnabled()) << "a cleared take can still be exported";
}

TEST_F (EditorPolling, ExportingStopsRecordingEvenBeforeAFileIsChosen)
{
    setPlain (P::record, 1.0f);
    processor->take.add (quillon::test::noteOn (60, 100), 0);
    tick();
    pumpMessages();

    // The dialog is never answered, so recording must already be off once the click itself has
    // been handled.
    inspect.exportButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (plainValueOf (*processor, P::record), 0.0f) << "recording went on while the save dialog was open";
    EXPECT_FALSE (inspect.recordButton().getToggleState());
}
} // namespace
