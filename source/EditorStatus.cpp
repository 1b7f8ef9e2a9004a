/*
 * Turns the processor's published values into the finished strings and meter width that the editor
 * paints. The small functions above read are pure formatting; read does the loading and settles
 * which notice wins. Values the audio thread publishes are loaded from atomics, so painting takes
 * no lock for them. Device trouble comes from the separate reporter, not from the processor.
 */
#include "EditorStatus.h"

#include "AudioDeviceTrouble.h"
#include "PluginProcessor.h"

namespace
{
// Must equal the width of the meter track drawn in QuillonEditor::paint, or a full level would
// stop short of its end or run past it.
constexpr float meterTrackWidth = 258.0f;

juce::String describeNote (int note, int velocity)
{
    // A negative note means that none is sounding.
    if (note < 0)
        return "LISTENING / PLAY SINGLE NOTES";

    // Sharps, with the octave shown and middle C as C4, so note 40 reads E2.
    return juce::MidiMessage::getMidiNoteName (note, true, true, 4)
           + "   /   MIDI " + juce::String (note)
           + "   /   VELOCITY " + juce::String (velocity);
}

juce::String describeConfidence (float confidence, int outputNote)
{
    return "CONFIDENCE " + juce::String (confidence * 100.0f, 0)
           + "%    /    OUT " + (outputNote < 0 ? juce::String ("/") : juce::String (outputNote));
}

float meterFill (float level)
{
    // Clamped at both ends: 0.5 fills 129 units, and 1.0 or more fills 258.
    return level < 0.0f ? 0.0f : juce::jmin (level, 1.0f) * meterTrackWidth;
}

juce::String describeTake (int count, bool full)
{
    return juce::String (count) + " EVENTS / " + (full ? "TAKE FULL" : "16,384 MAX");
}

juce::String hintFor (int learnTarget, float source, float inputLevel)
{
    // The first match wins: a pending MIDI learn comes before the input mode, and that before the
    // quiet input hint. 0.001 is -60 dB.
    if (learnTarget >= 0)
        return "MOVE A MIDI CC CONTROL TO ASSIGN IT";
    if (source > 0.5f)
        return "MIDI INPUT MODE / LAST-NOTE PRIORITY";
    if (inputLevel < 0.001f)
        return "PLAY A CLEAN GUITAR DI / RAISE INPUT GAIN IF NEEDED";
    return "ONE NOTE AT A TIME / VST3 SENDS RECORDABLE MIDI";
}
juce::String describeTrouble (fretlark::AudioDeviceTrouble trouble)
{
    constexpr auto whereToChoose = " / CHOOSE ONE UNDER \"Options\", THEN \"Audio/MIDI Settings...\"";
    switch (trouble)
    {
        // The juce::String is needed for the +, since two character pointers cannot be added.
        case fretlark::AudioDeviceTrouble::noDevice: return juce::String ("NO AUDIO DEVICE IS WORKING") + whereToChoose;
        case fretlark::AudioDeviceTrouble::noInput: return juce::String ("NO AUDIO INPUT IS OPEN") + whereToChoose;
        case fretlark::AudioDeviceTrouble::noOutput: return juce::String ("NO AUDIO OUTPUT IS OPEN") + whereToChoose;
        case fretlark::AudioDeviceTrouble::none: break;
    }
    return {};
}
} // namespace

EditorStatus EditorStatus::read (const QuillonProcessor& processor, const juce::String& pointer)
{
    constexpr auto acquire = std::memory_order_acquire;
    const auto& engine = processor.engine;

    const auto note = engine.publishedNote.load (acquire);
    const auto velocity = engine.publishedVelocity.load (acquire);
    const auto outputNote = engine.publishedOutputNote.load (acquire);
    const auto confidence = engine.publishedConfidence.load (acquire);

    EditorStatus status;
    status.noteLine = describeNote (note, velocity);
    status.confidenceLine = describeConfidence (confidence, outputNote);
    status.meterWidth = meterFill (processor.inputLevel.load (acquire));
    const auto takeFull = processor.takeFull();
    status.takeLine = describeTake (processor.takeCount(), takeFull);
    if (takeFull)
        status.takeNotice = "TAKE FULL: NOTHING MORE IS BEING RECORDED\nEXPORT .MID HOLDS EVERYTHING UP TO HERE";

    // Trouble goes first because it keeps the guitar from being heard; the pointer fills the
    // notice only when no trouble is reported, and may be empty.
    status.statusNotice = describeTrouble (fretlark::currentAudioDeviceTrouble());
    status.noticeIsTrouble = status.statusNotice.isNotEmpty();
    if (! status.noticeIsTrouble)
        status.statusNotice = pointer;

    const auto learnTarget = processor.learnTarget.load (acquire);
    const auto source = processor.parameters.getRawParameterValue (QuillonProcessor::id (QuillonProcessor::source))->load (acquire);
    status.hintLine = hintFor (learnTarget, source, processor.inputLevel.load (acquire));
    return status;
}
