/*
 * Builds the plug-in's window, ties its controls to the processor's parameters and keeps the
 * display current while it is open. Slider, box and toggle changes travel through parameter
 * attachments, whereas panic, take clearing and MIDI learn are passed on through atomics on the
 * processor. Status comes back by polling: a timer reads the processor 25 times a second, updates
 * the buttons and the sound chooser, and repaints. Children are laid out in fixed design units and
 * carried to the window's size by one transform. Several arrays are matched purely by position, so
 * the order of controls, steppers and learn buttons must agree between the tables, the constructor
 * and resized().
 */
#include "PluginEditor.h"

#include "EditorPalette.h"
#include "FactorySoundBank.h"
#include "TakePrompt.h"

namespace
{
using Parameter = QuillonProcessor::Parameter;

struct ControlTooltip
{
    // Index into the editor's controls array, not a Parameter value: 13 is SYNTH MIX because mix
    // is the fourteenth entry in the constructor's list. Inserting a control before it shifts the
    // tooltip to the wrong slider.
    size_t control;
    const char* text;
};

// Only the tracking controls and the mix need explaining to a guitarist.
constexpr std::array<ControlTooltip, 5> controlTooltips { {
    { 0, "Raise this for a quiet guitar DI. Tracking uses the gained signal; dry audio is unchanged." },
    { 1, "Notes stop below this level. Start with clean guitar direct from your interface, before amp or distortion effects." },
    { 2, "Higher rejects uncertain pitch estimates. Lower can track rougher signals but may produce more false notes." },
    { 3, "Changes generated note velocity from your pick strength. This does not change pitch." },
    { 13, "0 = original guitar only. 1 = Fretlark synth only. MIDI output is independent of this mix." },
} };

// Entry k drives steppers[k], and resized() places the steppers by the same index: 0 and 1 in the
// tracking panel, 2 to 4 beside the MIDI toggles, 5 next to the arpeggiator's rate.
constexpr std::array<Parameter, 6> stepperParameters {
    QuillonProcessor::lowest, QuillonProcessor::highest, QuillonProcessor::channel,
    QuillonProcessor::transpose, QuillonProcessor::bendRange, QuillonProcessor::tempo
};

// Reads a value in the parameter's own units, so a choice comes back as its index held in a float.
// The lookup goes by ID and its result is dereferenced unchecked, so the parameter must be part of
// the processor's layout.
float plainValue (const QuillonProcessor& processor, Parameter parameter)
{
    return processor.parameters.getRawParameterValue (QuillonProcessor::id (parameter))
        ->load (std::memory_order_acquire);
}

// The position is the number stored in learnTarget while that button is armed; -1 there means that
// none is.
constexpr std::array<const char*, 4> learnTexts { "LEARN X", "LEARN Y", "LEARN HOLD", "LEARN PANIC" };

const char* const routingHelp =
    "Use Fretlark VST3 on your guitar audio track and enable Send MIDI.\n\n"
    "Create a MIDI track with the instrument you want to play. In MIDI From choose the Fretlark track, "
    "then choose Fretlark in the lower chooser; set Monitor to In. Arm the receiving track to record notes.\n\n"
    "For bends, enable Send Bends and match the receiving instrument's bend range. "
    "This build tracks one guitar note at a time.\n\n"
    "The AU build is for the internal synth; use VST3 for MIDI routing in Live. "
    "The standalone app can send to a MIDI output selected in its Audio/MIDI Settings.";

// Children without a look of their own inherit this one from the editor, so setting the colours
// here reaches them all at once. A colour set on a component itself still wins, as with the panic
// button's text.
void recolour (juce::LookAndFeel_V4& look)
{
    const std::pair<int, juce::Colour> colours[] = {
        { juce::TextButton::buttonColourId, palette::panel },
        { juce::TextButton::buttonOnColourId, palette::violet },
        { juce::TextButton::textColourOffId, palette::ink },
        { juce::TextButton::textColourOnId, palette::background },
        { juce::Slider::thumbColourId, palette::mint },
        { juce::Slider::trackColourId, palette::violet },
        { juce::Slider::rotarySliderFillColourId, palette::mint },
        { juce::Slider::rotarySliderOutlineColourId, palette::outline },
        { juce::Slider::textBoxTextColourId, palette::ink },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::ComboBox::backgroundColourId, palette::panel },
        { juce::ComboBox::outlineColourId, palette::outline },
        { juce::ComboBox::textColourId, palette::ink },
        { juce::PopupMenu::backgroundColourId, palette::panel },
        { juce::PopupMenu::textColourId, palette::ink },
        { juce::ToggleButton::textColourId, palette::ink },
        { juce::ToggleButton::tickColourId, palette::mint },
    };

    for (const auto& [id, colour] : colours)
        look.setColour (id, colour);
}
} // namespace

// The order of this list is relied on elsewhere: the first four entries become the linear tracking
// sliders, the other eleven the row of rotary knobs, and the tooltips refer to entries by index.
QuillonEditor::QuillonEditor (QuillonProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner),
      pad (owner),
      controls { {
          { QuillonProcessor::inputGain, "INPUT GAIN / DB", {} },
          { QuillonProcessor::threshold, "GATE / DB", {} },
          { QuillonProcessor::confidence, "CONFIDENCE", {} },
          { QuillonProcessor::sensitivity, "PICK VELOCITY", {} },
          { QuillonProcessor::cutoff, "FILTER / HZ", {} },
          { QuillonProcessor::resonance, "RESONANCE", {} },
          { QuillonProcessor::filterEnv, "FILTER ENV", {} },
          { QuillonProcessor::drive, "DRIVE", {} },
          { QuillonProcessor::blend, "OSC BLEND", {} },
          { QuillonProcessor::detune, "DETUNE / CENTS", {} },
          { QuillonProcessor::attack, "ATTACK / MS", {} },
          { QuillonProcessor::release, "RELEASE / MS", {} },
          { QuillonProcessor::glide, "GLIDE / MS", {} },
          { QuillonProcessor::mix, "SYNTH MIX", {} },
          { QuillonProcessor::output, "OUTPUT / DB", {} },
      } }
{
    recolour (look);
    setLookAndFeel (&look);

    // The split at 4 has to match resized(), which stacks controls 0 to 3 in a column and spreads
    // 4 to 14 along the bottom row.
    for (size_t k = 0; k < controls.size(); ++k)
        addSlider (controls[k].slider, k < 4 ? SliderKind::linear : SliderKind::rotary, controls[k].parameter);

    for (const auto& tooltip : controlTooltips)
        controls[tooltip.control].slider.setTooltip (tooltip.text);

    for (size_t k = 0; k < steppers.size(); ++k)
        addSlider (steppers[k], SliderKind::stepper, stepperParameters[k]);

    // IDs start at 1 because a ComboBox keeps 0 for "nothing selected", so factory sound n has ID
    // n + 1.
    presetBox.addItemList (FactorySoundBank::names(), 1);
    presetBox.setTextWhenNothingSelected ("CHOOSE A SYNTH SOUND");
    presetBox.onChange = [this]
    {
        // ID 0 means that no sound is chosen; without this test it would reach the processor as
        // index -1, which is limited to the first sound.
        if (presetBox.getSelectedId() > 0)
            processor.preset (presetBox.getSelectedId() - 1);
    };
    addAndMakeVisible (presetBox);
    // Fills in the chooser at once instead of leaving the prompt up until the first timer tick.
    showSoundInForce();

    // Items first, so each box shows its parameter's choice as soon as it is attached.
    struct BoxBinding
    {
        juce::ComboBox& box;
        Parameter parameter;
        juce::StringArray items;
    };

    // The texts must follow the order and number of each parameter's choices, because the
    // attachment finds the item by scaling the normalised value with the item count less one. With
    // the four interval items, 2/3 times 3 gives item 2, the fifth; a missing or extra text would
    // select the wrong one.
    const BoxBinding boxes[] = {
        { sourceBox, QuillonProcessor::source, { "Guitar audio -> synth + MIDI", "MIDI input -> synth" } },
        { inputBox, QuillonProcessor::inputChannel, { "Track left / mono guitar", "Track right input", "Track stereo sum" } },
        { shapeBox, QuillonProcessor::shape, { "Saw waves", "Pulse waves", "Sine waves" } },
        { intervalBox, QuillonProcessor::interval, { "Osc 2: sub octave", "Osc 2: unison", "Osc 2: fifth", "Osc 2: octave" } },
        { rateBox, QuillonProcessor::rate, { "Quarter notes", "Eighth notes", "Sixteenth notes" } },
    };

    for (const auto& [box, parameter, items] : boxes)
    {
        addAndMakeVisible (box);
        box.addItemList (items, 1);
        boxAttachments.push_back (std::make_unique<ComboBoxAttachment> (processor.parameters, QuillonProcessor::id (parameter), box));
    }

    const std::pair<juce::ToggleButton&, Parameter> toggles[] = {
        { sendMidiButton, QuillonProcessor::midiOut },
        { sendBendsButton, QuillonProcessor::bends },
        { holdButton, QuillonProcessor::hold },
        { recordButton, QuillonProcessor::record },
        { arpButton, QuillonProcessor::arp },
    };

    for (const auto& [button, parameter] : toggles)
    {
        addAndMakeVisible (button);
        buttonAttachments.push_back (std::make_unique<ButtonAttachment> (processor.parameters, QuillonProcessor::id (parameter), button));
    }

    // These have no parameter behind them, so they get click handlers instead of attachments.
    for (auto* button : { &panicButton, &clearButton, &exportButton, &transcribedExportButton, &routingButton })
        addAndMakeVisible (button);

    panicButton.setColour (juce::TextButton::textColourOffId, palette::coral);
    // The click merely raises a flag and returns; no notes are ended on the message thread.
    panicButton.onClick = [this] { processor.panicRequest.store (true, std::memory_order_release); };
    clearButton.onClick = [this] { clearTakeAsking(); };
    exportButton.onClick = [this] { exportTake(); };
    transcribedExportButton.onClick = [this] { exportTranscribedTake(); };
    transcribedExportButton.setTooltip ("Exports the notes transcribed afterwards from the guitar recorded with the take: "
                                        "each starts at its pick, without the live tracking's delay.");
    routingButton.onClick = [this] { showRoutingHelp(); };

    // k is captured by value, so each button keeps its own target number after the loop ends.
    for (size_t k = 0; k < learnButtons.size(); ++k)
    {
        addAndMakeVisible (learnButtons[k]);
        learnButtons[k].setButtonText (learnTexts[k]);
        learnButtons[k].onClick = [this, k] { toggleLearning ((int) k); };
    }

    // Last, so it lies above its panel; the corner resizer made below lies above it.
    addAndMakeVisible (pad);

    setResizable (true, true);
    // The limits come to 880 x 608 and 1540 x 1064.
    setResizeLimits (designWidth * 4 / 5, designHeight * 4 / 5, designWidth * 7 / 5, designHeight * 7 / 5);
    // Setting the size runs resized(), which transforms the children present at that moment, so it
    // comes after they have been added. One added later would stay unscaled until the next resize.
    setSize (designWidth, designHeight);
    startTimerHz (25);

    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        keepProportions();
}

// Switches from stretching to scaling evenly, for a window that the editor fills.
void QuillonEditor::keepProportions()
{
    // Read before the constrainer is replaced below, so that the new one takes over the limits set
    // in the constructor.
    const auto& limits = *getConstrainer();
    proportionalSizing.setSizeLimits (
        limits.getMinimumWidth(), limits.getMinimumHeight(), limits.getMaximumWidth(), limits.getMaximumHeight());
    proportionalSizing.setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setConstrainer (&proportionalSizing);
    // Must be set before resized(), because designToWindow() picks its mapping by this flag. The
    // explicit call is needed since the editor's size has not changed here and no resize would
    // follow by itself.
    proportional = true;
    resized();
    repaint();
}

QuillonEditor::~QuillonEditor()
{
    // Comes first, so that no tick reads the members taken down below.
    stopTimer();
    // A destroyed FileChooser drops its callback, so a dialog still open cannot answer into an
    // editor that is going away.
    chooser.reset();
    transcription.reset(); // waits for a running export, which reads the processor

    // No attachment may outlive the control it listens to.
    sliderAttachments.clear();
    boxAttachments.clear();
    buttonAttachments.clear();

    // The editor's base class outlives the look member, so it has to let go of the look before
    // that is destroyed.
    setLookAndFeel (nullptr);
}

void QuillonEditor::addSlider (juce::Slider& slider, SliderKind kind, Parameter parameter)
{
    struct SliderLook
    {
        juce::Slider::SliderStyle style;
        juce::Slider::TextEntryBoxPosition textBox;
        int boxWidth, boxHeight;
    };

    // One row per SliderKind, in the enum's order, since the kind is used as the index.
    static constexpr SliderLook looks[] = {
        { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 58, 20 },
        { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 74, 20 },
        { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft, 62, 22 },
    };

    const auto& sliderLook = looks[(size_t) kind];
    addAndMakeVisible (slider);
    slider.setSliderStyle (sliderLook.style);
    slider.setTextBoxStyle (sliderLook.textBox, false, sliderLook.boxWidth, sliderLook.boxHeight);
    sliderAttachments.push_back (std::make_unique<SliderAttachment> (processor.parameters, QuillonProcessor::id (parameter), slider));

    const auto& ranged = *processor.parameters.getParameter (QuillonProcessor::id (parameter));
    // The default is stored normalised, while the slider works in the parameter's units, hence the
    // conversion.
    slider.setDoubleClickReturnValue (true, ranged.convertFrom0to1 (ranged.getDefaultValue()));
}

// A plain load and store: should the audio thread disarm in between, this click wins.
void QuillonEditor::toggleLearning (int target)
{
    // Clicking the armed button disarms it, and clicking another moves the arming: with 1 armed, a
    // click on 2 stores 2, and a second click on 2 stores -1.
    const auto armed = processor.learnTarget.load (std::memory_order_acquire);
    processor.learnTarget.store (armed == target ? -1 : target, std::memory_order_release);
}

void QuillonEditor::clearTakeAsking()
{
    if (! processor.takeNeedsExport())
    {
        clearTake();
        return;
    }

    // The prompt answers later, by which time the host may have closed the window; the SafePointer
    // then reads null and the answer is dropped.
    fretlark::showTakePrompt (fretlark::makeClearTakePrompt(),
                              [editor = juce::Component::SafePointer<QuillonEditor> (this)] (int choice)
                              {
                                  if (editor != nullptr && choice == fretlark::clearTheTake)
                                      editor->clearTake();
                              });
}

void QuillonEditor::clearTake()
{
    // The take's own bookkeeping is updated before the flag goes up, so a thread that sees the
    // flag through an acquire load also sees this change.
    processor.takeWasCleared();
    processor.clearTakeRequest.store (true, std::memory_order_release);
}

void QuillonEditor::showRoutingHelp()
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon,
                                            "Play another instrument with your guitar",
                                            routingHelp,
                                            {},
                                            nullptr,
                                            nullptr);
}

// Maps the 1100 x 760 canvas to the window. At 1540 x 760 the stretching form scales by 1.4 across
// and 1 down; the proportional form takes the smaller factor, 1, and leaves a margin of (1540 -
// 1100) / 2 = 220 on either side.
juce::AffineTransform QuillonEditor::designToWindow() const
{
    const auto sx = (float) getWidth() / (float) designWidth;
    const auto sy = (float) getHeight() / (float) designHeight;
    if (! proportional)
        return juce::AffineTransform::scale (sx, sy);

    const auto scale = juce::jmin (sx, sy);
    return juce::AffineTransform::scale (scale).translated (((float) getWidth() - scale * (float) designWidth) / 2.0f,
                                                            ((float) getHeight() - scale * (float) designHeight)
                                                                / 2.0f);
}

void QuillonEditor::resized()
{
    // Rectangles are in design units and stay the same at every window size; only the transform at
    // the end changes.
    const std::pair<juce::Component&, juce::Rectangle<int>> placements[] = {
        { presetBox, { 360, 22, 260, 34 } },
        { sourceBox, { 636, 22, 244, 34 } },
        { panicButton, { 896, 22, 180, 34 } },
        { inputBox, { 42, 170, 274, 28 } },
        { steppers[0], { 42, 388, 119, 25 } },
        { steppers[1], { 190, 388, 126, 25 } },
        { pad, { 368, 170, 364, 240 } },
        { sendMidiButton, { 784, 170, 126, 26 } },
        { sendBendsButton, { 920, 170, 140, 26 } },
        { steppers[2], { 930, 210, 128, 25 } },
        { steppers[3], { 930, 250, 128, 25 } },
        { steppers[4], { 930, 290, 128, 25 } },
        { recordButton, { 784, 333, 142, 28 } },
        { exportButton, { 930, 333, 128, 28 } },
        { clearButton, { 784, 379, 126, 27 } },
        { transcribedExportButton, { 930, 379, 128, 27 } },
        // Help, not a take button: by the panel's title, so both exports share a column.
        { routingButton, { 958, 139, 100, 22 } },
        { shapeBox, { 42, 478, 140, 29 } },
        { intervalBox, { 196, 478, 188, 29 } },
        { arpButton, { 409, 478, 158, 29 } },
        { rateBox, { 578, 478, 160, 29 } },
        { holdButton, { 936, 478, 110, 29 } },
        { steppers[5], { 784, 478, 126, 29 } },
    };

    for (const auto& [component, bounds] : placements)
        component.setBounds (bounds);

    for (int k = 0; k < 4; ++k)
        controls[(size_t) k].slider.setBounds (152, 208 + 39 * k, 164, 25);

    // Knobs are 88 wide at a pitch of 93, so the last one starts at 38 + 930 = 968 and ends at
    // 1056, inside the 1100 canvas.
    for (int j = 0; j < 11; ++j)
        controls[(size_t) (4 + j)].slider.setBounds (38 + 93 * j, 542, 88, 119);

    for (int k = 0; k < 4; ++k)
        learnButtons[(size_t) k].setBounds (24 + 124 * k, 713, 114, 26);

    // A transform scales a child's position as well as its drawing, so the
    // design rectangles land in place at any window size. The corner resizer
    // keeps JUCE's placement, and the tooltip window places itself in window
    // pixels, which a scale would move away from the pointer.
    const auto scale = designToWindow();
    // Transforming the direct children is enough, as whatever they contain is scaled along with
    // them.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr && child != &tooltips)
            child->setTransform (scale);
}

// Whoever set the values (the chooser, the host, a state), the chooser names
// the sound they make, and shows its prompt once any of them changes.
void QuillonEditor::showSoundInForce()
{
    // No matching sound is reported as -1, which becomes ID 0 and so clears the selection and
    // brings back the prompt.
    const auto id = processor.soundInForce() + 1;

    // Must stay silent: a notification would run onChange and apply the preset again, which also
    // switches hold off and requests a reset.
    if (presetBox.getSelectedId() != id)
        presetBox.setSelectedId (id, juce::dontSendNotification);
}

juce::String QuillonEditor::otherInputPointer() const
{
    // A negative channel means there is nothing to point out. The hint is also withheld while
    // source is on its second choice, MIDI input, where the guitar is not what plays the synth.
    const auto guitarChannel = otherInput.channelToPointAt();
    if (guitarChannel < 0 || plainValue (processor, Parameter::source) > 0.5f)
        return {};

    // Channel numbers double as indexes into these names and into the first two items of the input
    // chooser. For guitarChannel 1 the text calls LEFT silent and RIGHT not, and suggests "Track
    // right input".
    const char* const sides[] = { "LEFT", "RIGHT" };
    return juce::String ("THE TRACKED ") + sides[1 - guitarChannel] + " INPUT IS SILENT, THE " + sides[guitarChannel]
           + " IS NOT / IN \"" + trackingPanelTitle + "\", CHOOSE \"" + inputBox.getItemText (guitarChannel) + "\"";
}

void QuillonEditor::timerCallback()
{
    // The lit state follows learnTarget rather than the click, so a button also goes dark when
    // learning is disarmed elsewhere.
    for (size_t k = 0; k < learnButtons.size(); ++k)
        learnButtons[k].setToggleState (processor.learnTarget.load (std::memory_order_acquire) == (int) k,
                                        juce::dontSendNotification);

    otherInput.tick ((int) plainValue (processor, Parameter::inputChannel),
                     processor.inputLevel.load (std::memory_order_acquire),
                     processor.otherInputLevel.load (std::memory_order_acquire),
                     processor.controls().gateLevel);

    const bool takeRecorded = processor.takeCount() > 0;
    exportButton.setEnabled (takeRecorded);
    // Stays enabled while a transcription runs, even if the take is cleared in the meantime.
    transcribedExportButton.setEnabled (takeRecorded || processor.hasCapturedTake() || transcription != nullptr);
    showTranscriptionProgress();
    showSoundInForce();

    pad.repaint();
    repaint();
}
