/*
 * Drives the editor's sliders, choice boxes, toggles, sound chooser and buttons, and compares them
 * with the processor's parameters. Most controls are tested both ways: moving one must change its
 * parameter, and a parameter changed elsewhere must move its control. Tables pair the controls
 * with their parameters, and the tests loop over them. Values set with sendNotificationSync are
 * checked at once, while triggered clicks need pumpMessages first, and the chooser is brought up
 * to date by calling the editor's timer callback. The last tests cover the window's size limits
 * and where its children land when it is scaled.
 */
#include "EditorTestSupport.h"
#include "FactorySoundBank.h"

#include <functional>
#include <vector>

namespace
{
using namespace editortest;

struct SliderCase
{
    const char* label; // the caption painted beside it, empty for steppers
    P::Parameter parameter;
};

// What each of the 21 sliders is for, in the order they appear.
const SliderCase controlCases[] = {
    { "INPUT GAIN / DB", P::inputGain }, { "GATE / DB", P::threshold }, { "CONFIDENCE", P::confidence },
    { "PICK VELOCITY", P::sensitivity }, { "FILTER / HZ", P::cutoff }, { "RESONANCE", P::resonance },
    { "FILTER ENV", P::filterEnv }, { "DRIVE", P::drive }, { "OSC BLEND", P::blend },
    { "DETUNE / CENTS", P::detune }, { "ATTACK / MS", P::attack }, { "RELEASE / MS", P::release },
    { "GLIDE / MS", P::glide }, { "SYNTH MIX", P::mix }, { "OUTPUT / DB", P::output },
};

// The position here is the index given to inspect.stepper, and nothing else ties a stepper to its
// parameter, so the order must stay that of the editor.
const P::Parameter stepperCases[] = { P::lowest, P::highest, P::channel, P::transpose, P::bendRange, P::tempo };

class EditorControls : public EditorTest
{
protected:
    // Every slider with the parameter it must drive.
    std::vector<std::pair<juce::Slider*, P::Parameter>> allSliders()
    {
        std::vector<std::pair<juce::Slider*, P::Parameter>> sliders;
        // The table position doubles as the inspector's index, so the labelled sliders come first
        // and the steppers start again from 0.
        for (size_t k = 0; k < std::size (controlCases); ++k)
            sliders.emplace_back (&inspect.control (k), controlCases[k].parameter);
        for (size_t k = 0; k < std::size (stepperCases); ++k)
            sliders.emplace_back (&inspect.stepper (k), stepperCases[k]);
        return sliders;
    }

    float defaultPlainValue (P::Parameter parameter)
    {
        // The default is stored normalised, 0 to 1; it is converted so that it can be compared
        // with plainValueOf.
        auto& ranged = parameterOf (*processor, parameter);
        return ranged.convertFrom0to1 (ranged.getDefaultValue());
    }
};

TEST_F (EditorControls, EachLabelledSliderCarriesItsCaption)
{
    for (size_t k = 0; k < std::size (controlCases); ++k)
        EXPECT_STREQ (inspect.label (k), controlCases[k].label) << "control " << k;
}

TEST_F (EditorControls, MovingASliderSetsItsParameter)
{
    for (auto [slider, parameter] : allSliders())
    {
        // The position goes through the slider's own mapping, so 0.8 is a point along its travel
        // and not 0.8 of its value range. The synchronous notification lets the parameter be read
        // without pumping messages.
        slider->setValue (slider->proportionOfLengthToValue (0.8), juce::sendNotificationSync);
        // Compared with the value the slider settled on, since it may have snapped the requested
        // one to its interval.
        EXPECT_NEAR (plainValueOf (*processor, parameter), slider->getValue(), 1.0e-3)
            << P::id (parameter) << " did not follow its slider";
        // Were a slider's 0.8 position its default, the check above would pass even with nothing
        // connected; this rules that out.
        EXPECT_NE (plainValueOf (*processor, parameter), defaultPlainValue (parameter))
            << P::id (parameter) << " stayed at its default";
    }
}

TEST_F (EditorControls, AParameterChangedElsewhereMovesItsSlider)
{
    // All the parameters change before any slider is read, so one that moves another's slider by
    // mistake is noticed too, unless the two values agree.
    for (auto [slider, parameter] : allSliders())
        parameterOf (*processor, parameter).setValueNotifyingHost (0.25f);

    // Gives updates posted to the message thread their turn before the sliders are read.
    pumpMessages();

    for (auto [slider, parameter] : allSliders())
        EXPECT_NEAR (slider->getValue(), plainValueOf (*processor, parameter), 1.0e-3)
            << "the slider of " << P::id (parameter) << " did not follow the parameter";
}

// The steppers' text box and buttons cover them, and JUCE gives such
// sliders no double-click return, so this is the labelled sliders' gesture.
TEST_F (EditorControls, DoubleClickingALabelledSliderReturnsItsParameterToTheDefault)
{
    for (size_t k = 0; k < std::size (controlCases); ++k)
    {
        auto* slider = &inspect.control (k);
        const auto parameter = controlCases[k].parameter;
        // The slider has to leave its default first, or the double-click would have nothing to
        // undo.
        slider->setValue (slider->proportionOfLengthToValue (0.9), juce::sendNotificationSync);
        // The handler is called directly instead of through a posted mouse event, so the result
        // can be checked without pumping messages.
        slider->mouseDoubleClick (mouseAt (*slider, slider->getLocalBounds().getCentre().toFloat(), 2));
        EXPECT_NEAR (plainValueOf (*processor, parameter), defaultPlainValue (parameter), 1.0e-3)
            << "double-click left " << P::id (parameter) << " off its default";
    }
}

TEST_F (EditorControls, OnlyTheTrackingControlsAndTheMixExplainThemselves)
{
    // Indices 0 to 3 are input gain, gate, confidence and pick velocity, and 13 is the synth mix.
    // Comparing the two truth values also fails a tooltip on any other labelled slider.
    for (size_t k = 0; k < std::size (controlCases); ++k)
        EXPECT_EQ (inspect.control (k).getTooltip().isNotEmpty(), k < 4 || k == 13) << controlCases[k].label;

    EXPECT_EQ (inspect.control (13).getTooltip(), "0 = original guitar only. 1 = Fretlark synth only. MIDI output is independent of this mix.");
}

struct BoxCase
{
    // Holds a pointer to an inspector member function, so the table can be built before any editor
    // exists and each test looks the box up in its own.
    std::function<juce::ComboBox& (QuillonEditorInspector&)> box;
    P::Parameter parameter;
    juce::StringArray items;
};

// The items stand in the order of the parameter's plain values: the first item is value 0, the
// second value 1, and so on.
const BoxCase boxCases[] = {
    { &QuillonEditorInspector::sourceBox, P::source, { "Guitar audio -> synth + MIDI", "MIDI input -> synth" } },
    { &QuillonEditorInspector::inputBox, P::inputChannel, { "Track left / mono guitar", "Track right input", "Track stereo sum" } },
    { &QuillonEditorInspector::shapeBox, P::shape, { "Saw waves", "Pulse waves", "Sine waves" } },
    { &QuillonEditorInspector::intervalBox, P::interval, { "Osc 2: sub octave", "Osc 2: unison", "Osc 2: fifth", "Osc 2: octave" } },
    { &QuillonEditorInspector::rateBox, P::rate, { "Quarter notes", "Eighth notes", "Sixteenth notes" } },
};

TEST_F (EditorControls, EachChoiceBoxShowsItsItemsAndTheParametersChoice)
{
    for (const auto& c : boxCases)
    {
        auto& box = c.box (inspect);
        // A wrong count ends the test here, before the loop compares items that no longer line up.
        ASSERT_EQ (box.getNumItems(), c.items.size()) << P::id (c.parameter);
        for (int i = 0; i < box.getNumItems(); ++i)
            EXPECT_EQ (box.getItemText (i), c.items[i]) << P::id (c.parameter);

        // A combo box keeps id 0 for no selection, so item ids start at 1 and the choice with
        // value 0 has id 1.
        EXPECT_EQ (box.getSelectedId(), juce::roundToInt (plainValueOf (*processor, c.parameter)) + 1)
            << P::id (c.parameter) << " does not show its default at once";
    }
}

TEST_F (EditorControls, ChoosingAnItemSetsTheChoiceAndAChoiceMadeElsewhereShows)
{
    for (const auto& c : boxCases)
    {
        auto& box = c.box (inspect);
        // Picks the last item, whose id equals the item count: with three items, id 3 must set the
        // value 2.
        box.setSelectedId (box.getNumItems(), juce::sendNotificationSync);
        EXPECT_EQ (plainValueOf (*processor, c.parameter), (float) (box.getNumItems() - 1)) << P::id (c.parameter);

        // Every box has at least two items, so value 0 differs from the one just chosen and the
        // box has to move to show it.
        setPlain (c.parameter, 0.0f);
        pumpMessages();
        EXPECT_EQ (box.getSelectedId(), 1) << P::id (c.parameter) << " box did not follow the parameter";
    }
}

struct ToggleCase
{
    std::function<juce::ToggleButton& (QuillonEditorInspector&)> button;
    P::Parameter parameter;
    const char* text;
};

const ToggleCase toggleCases[] = {
    { &QuillonEditorInspector::sendMidiButton, P::midiOut, "SEND MIDI" },
    { &QuillonEditorInspector::sendBendsButton, P::bends, "SEND BENDS" },
    { &QuillonEditorInspector::holdButton, P::hold, "HOLD" },
    { &QuillonEditorInspector::recordButton, P::record, "RECORD TAKE" },
    { &QuillonEditorInspector::arpButton, P::arp, "ARPEGGIATOR" },
};

TEST_F (EditorControls, ClickingAToggleFlipsItsSwitchAndASwitchFlippedElsewhereShows)
{
    for (const auto& c : toggleCases)
    {
        auto& button = c.button (inspect);
        EXPECT_EQ (button.getButtonText(), c.text);
        // The starting state is read rather than assumed, so a switch that is on by default is
        // tested as well as one that is off.
        const auto before = plainValueOf (*processor, c.parameter);
        EXPECT_EQ (button.getToggleState(), before > 0.5f) << c.text;

        // triggerClick only posts the click; without the pump the parameter would still hold its
        // old value.
        button.triggerClick();
        pumpMessages();
        EXPECT_EQ (plainValueOf (*processor, c.parameter), 1.0f - before) << c.text << " did not switch its parameter";

        // Puts the switch back from the parameter's side, which must turn the button again without
        // a click.
        setPlain (c.parameter, before);
        pumpMessages();
        EXPECT_EQ (button.getToggleState(), before > 0.5f) << c.text << " did not follow its parameter";
    }
}

TEST_F (EditorControls, ChoosingASoundAppliesThatFactorySoundAndShowsItsName)
{
    auto& box = inspect.presetBox();
    // The default values match no factory sound, so nothing is selected and the prompt is what
    // shows.
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "CHOOSE A SYNTH SOUND");
    // Item texts are counted from 0 while ids start at 1: index 2 here, id 3 below and preset 2
    // are all the same sound.
    EXPECT_EQ (box.getItemText (2), "Midnight Arpeggio");

    box.setSelectedId (3, juce::sendNotificationSync);

    // A second processor given the same preset directly supplies the expected values, so the test
    // need not repeat the sound's numbers.
    P reference;
    reference.preset (2);
    for (int index = 0; index < P::parameterCount; ++index)
    {
        const auto parameter = static_cast<P::Parameter> (index);
        EXPECT_EQ (processor->normalized (parameter), reference.normalized (parameter))
            << P::id (parameter) << " is not as the Midnight Arpeggio sound sets it";
    }
    // Choosing a sound must also leave a reset request standing, besides setting the parameters.
    EXPECT_TRUE (processor->resetRequest.load());
    EXPECT_EQ (box.getText(), "Midnight Arpeggio") << "the chooser does not show the chosen sound";
}

// What the chooser shows: an item's name, or its prompt when none is selected.
juce::String shownText (juce::ComboBox& box)
{
    // The prompt is drawn in an empty box but is not its text, so getText alone would not return
    // it.
    return box.getSelectedId() > 0 ? box.getText() : box.getTextWhenNothingSelected();
}

struct SoundLoading
{
    // Completes the failure messages, as in "sound 2 loaded from a saved state".
    const char* way;
    std::function<void (P& processor, QuillonEditorInspector& inspect, int sound)> load;
};

// Each way a factory sound's values come to be in force.
const SoundLoading soundLoadings[] = {
    { "chosen in the chooser",
      [] (P&, QuillonEditorInspector& inspect, int sound)
      { inspect.presetBox().setSelectedId (sound + 1, juce::sendNotificationSync); } },
    { "set by a host one parameter at a time, in plain units",
      [] (P& processor, QuillonEditorInspector&, int sound)
      {
          P reference;
          reference.preset (sound);
          for (int index = 0; index < P::parameterCount; ++index)
          {
              const auto parameter = static_cast<P::Parameter> (index);
              auto& ranged = parameterOf (processor, parameter);
              // Going through plain units and back can shift a normalised value by a rounding
              // error, so this way checks that the chooser still recognises the sound.
              ranged.setValueNotifyingHost (ranged.convertTo0to1 (plainValueOf (reference, parameter)));
          }
      } },
    { "loaded from a saved state",
      [] (P& processor, QuillonEditorInspector&, int sound)
      {
          P reference;
          reference.preset (sound);
          juce::MemoryBlock state;
          reference.getStateInformation (state);
          // The state is written by one processor and read by another, so only what the saved data
          // carries can bring the sound across.
          processor.setStateInformation (state.getData(), (int) state.getSize());
      } },
};

TEST_F (EditorControls, TheChooserShowsTheFactorySoundInForceHoweverItCameAndItsPromptOnceAValueDiffers)
{
    auto& box = inspect.presetBox();
    EXPECT_EQ (shownText (box), "CHOOSE A SYNTH SOUND") << "with the default values";

    for (const auto& loading : soundLoadings)
    {
        for (int sound = 0; sound < FactorySoundBank::names().size(); ++sound)
        {
            // The turn before left the filter at 5000, so each way of loading must put the cutoff
            // back as well for the sound to be recognised.
            loading.load (*processor, inspect, sound);
            pumpMessages();
            // Runs the editor's periodic update by hand, so the result does not depend on when the
            // timer next fires.
            editor->timerCallback();
            EXPECT_EQ (shownText (box), FactorySoundBank::names()[sound]) << "sound " << sound << " " << loading.way;

            // No sound has the filter this far open.
            setPlain (P::cutoff, 5000.0f);
            editor->timerCallback();
            EXPECT_EQ (shownText (box), "CHOOSE A SYNTH SOUND")
                << "sound " << sound << " " << loading.way << ", then the filter changed";
        }
    }
}

TEST_F (EditorControls, AnEditorOpenedOnAFactorySoundShowsItAtOnce)
{
    processor->preset (3);
    // The old editor goes before the new one is built; assigning alone would construct the second
    // while the first still existed.
    editor.reset();
    editor = std::make_unique<QuillonEditor> (*processor);
    // A new inspector is made for the new editor. There is no pump or timer call before the check,
    // so the name must be there from construction.
    EXPECT_EQ (shownText (QuillonEditorInspector (*editor).presetBox()), "Synth Brass Picking");
}

TEST_F (EditorControls, PanicAndClearPostTheirRequests)
{
    EXPECT_EQ (inspect.panicButton().getButtonText(), "PANIC / ALL NOTES OFF");
    EXPECT_EQ (inspect.panicButton().findColour (juce::TextButton::textColourOffId), juce::Colour (0xffff9a91));
    EXPECT_EQ (inspect.clearButton().getButtonText(), "CLEAR TAKE");

    inspect.panicButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE (processor->panicRequest.load()) << "PANIC posted no request";
    // Checked before CLEAR TAKE is clicked, so a PANIC button that also posted the other request
    // would be caught.
    EXPECT_FALSE (processor->clearTakeRequest.load());

    inspect.clearButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE (processor->clearTakeRequest.load()) << "CLEAR TAKE posted no request";
}

TEST_F (EditorControls, TheRoutingButtonOpensTheRoutingHelp)
{
    inspect.routingButton().triggerClick();
    pumpMessages (200);

    auto* help = openAlertWindow();
    // Stops here on null, as the lines below dereference the window.
    ASSERT_NE (help, nullptr) << "no help window came up";
    EXPECT_EQ (help->getName(), "Play another instrument with your guitar");
    EXPECT_EQ (help->getNumButtons(), 1);
    // Closes the window so that it does not stay open into the tests that follow.
    dismiss (*help);
}

TEST_F (EditorControls, TheWindowScalesWithinItsLimits)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are 0.8 and 1.4 times the opening size of 1100 by 760 in both directions, so the
    // smallest and largest windows keep its proportions.
    EXPECT_EQ (constrainer->getMinimumWidth(), 880);
    EXPECT_EQ (constrainer->getMinimumHeight(), 608);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1540);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1064);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_EQ (editor->getBounds().getWidth(), 1100);
    EXPECT_EQ (editor->getBounds().getHeight(), 760);
}

struct ScaleCase
{
    int width, height;
};

// EditorTest already brings in gtest's Test base, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class EditorScaling : public EditorTest, public ::testing::WithParamInterface<ScaleCase>
{
};

// Each child sits at its design rectangle times the window's two factors.
TEST_P (EditorScaling, ChildrenLandAtTheirScaledDesignRectangles)
{
    const auto size = GetParam();
    editor->setSize (size.width, size.height);
    // Width and height have separate factors: 1540 by 760 gives 1.4 across and 1 down, so children
    // stretch rather than keep their shape.
    const auto sx = size.width / 1100.0f;
    const auto sy = size.height / 760.0f;

    const std::pair<juce::Component*, juce::Rectangle<float>> expected[] = {
        { &inspect.presetBox(), { 360, 22, 260, 34 } },
        { &inspect.pad(), { 368, 170, 364, 240 } },
        { &inspect.control (3), { 152, 325, 164, 25 } },
        { &inspect.control (14), { 968, 542, 88, 119 } },
        { &inspect.stepper (5), { 784, 478, 126, 29 } },
        { &inspect.learnButton (3), { 396, 713, 114, 26 } },
        { &inspect.exportButton(), { 930, 333, 128, 28 } },
    };

    for (const auto& [child, design] : expected)
    {
        // getBounds leaves out a component's own transform, so it is applied here to find where
        // the child really appears.
        const auto placed = child->getBounds().toFloat().transformedBy (child->getTransform());
        // At 880 by 608 the chooser's 360, 22, 260, 34 becomes 288, 17.6, 208, 27.2, which rounds
        // to 288, 18, 208, 27. Rounding both sides keeps small float differences from failing the
        // test.
        const auto wanted = design.transformedBy (juce::AffineTransform::scale (sx, sy));
        EXPECT_EQ (placed.toNearestInt(), wanted.toNearestInt()) << size.width << " x " << size.height;
    }

    // The tooltip window places itself in window pixels; scaling it would put
    // a tip away from the pointer.
    EXPECT_TRUE (inspect.tooltips().getTransform().isIdentity());
}

// The smallest, opening and largest sizes scale both ways alike; only the last has unequal
// factors, and so would show the two being swapped.
INSTANTIATE_TEST_SUITE_P (Sizes,
                          EditorScaling,
                          ::testing::Values (ScaleCase { 880, 608 }, ScaleCase { 1100, 760 },
                                             ScaleCase { 1540, 1064 }, ScaleCase { 1540, 760 }));
} // namespace
