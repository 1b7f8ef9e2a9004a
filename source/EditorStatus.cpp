/*
 * Turns the processor's published atomics into finished text and a meter width, so painting needs
 * no decisions of its own. read() loads the values without a lock and passes them to small
 * formatting functions that depend only on their arguments. Negative notes and a negative learn
 * target stand for "none" throughout.
 */
#include "EditorStatus.h"

#include "PluginProcessor.h"

namespace
{
constexpr float meterTrackWidth = 258.0f;

juce::String describeNote (int note, int velocity)
{
    if (note < 0)
        return "LISTENING / PLAY SINGLE NOTES";

    // The last argument makes middle C, note 60, read C4, so a guitar's low E, note 40, shows as
    // E2.
    return juce::MidiMessage::getMidiNoteName (note, true, true, 4)
           + "   /   MIDI " + juce::String (note)
           + "   /   VELOCITY " + juce::String (velocity);
}

juce::String describeConfidence (float confidence, int outputNote)
{
    // With no output note a lone slash takes the number's place.
    return "CONFIDENCE " + juce::String (confidence * 100.0f, 0)
           + "%    /    OUT " + (outputNote < 0 ? juce::String ("/") : juce::String (outputNote));
}

float meterFill (float level)
{
    // Limited at both ends so the fill never leaves its track: 0.5 gives 129 units, and anything
    // from 1.0 up gives the full 258.
    return level < 0.0f ? 0.0f : juce::jmin (level, 1.0f) * meterTrackWidth;
}

juce::String describeTake (int count, bool full)
{
    return juce::String (count) + " EVENTS / " + (full ? "TAKE FULL" : "16,384 MAX");
}

juce::String hintFor (int learnTarget, float source, float inputLevel)
{
    // The order is the priority: a pending MIDI learn hides the other hints, and MIDI input mode
    // hides the quiet-input one, which would make no sense without a guitar.
    if (learnTarget >= 0)
        return "MOVE A MIDI CC CONTROL TO ASSIGN IT";
    if (source > 0.5f)
        return "MIDI INPUT MODE / LAST-NOTE PRIORITY";
    if (inputLevel < 0.001f)
        return "PLAY A CLEAN GUITAR DI / RAISE INPUT GAIN IF NEEDED";
    return "ONE NOTE AT A TIME / VST3 SENDS RECORDABLE MIDI";
}
} // namespace

EditorStatus EditorStatus::read (const QuillonProcessor& processor)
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
    status.takeLine = describeTake (processor.takeCount.load (acquire), processor.takeFull.load (acquire));

    const auto learnTarget = processor.learnTarget.load (acquire);
    // The raw value is the parameter in its plain units held as a float, hence the comparison with
    // 0.5 rather than an equality test.
    const auto source = processor.parameters.getRawParameterValue (QuillonProcessor::id (QuillonProcessor::source))->load (acquire);
    status.hintLine = hintFor (learnTarget, source, processor.inputLevel.load (acquire));
    return status;
}
