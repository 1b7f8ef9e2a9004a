/*
 * Turns incoming controllers, notes and pitch wheel into parameter changes or engine calls.
 * Controllers are handled whatever the source, first by the learning step and then by the
 * assignments held in the parameters. Notes and wheel reach the engine only when the source is 1.
 * The offset goes along so that events a message causes can be placed at its position in the
 * block.
 */
#include "PluginProcessor.h"

namespace
{
constexpr int learnTargets = 4; // ccX, ccY, ccHold, ccPanic, in that order
constexpr int holdTarget = 2;
constexpr int allSoundOff = 120;
constexpr int allNotesOff = 123;
} // namespace

int QuillonProcessor::assignedController (int target) const
{
    return (int) rawValue (static_cast<Parameter> (ccX + target));
}

void QuillonProcessor::incoming (const juce::MidiMessage& message,
                                 const quillon::Engine::Controls& controls,
                                 int offset)
{
    if (message.isController())
        controllerMoved (message.getControllerNumber(), message.getControllerValue(), offset);
    else if (message.isNoteOnOrOff() || message.isPitchWheel())
        noteMessage (message, controls, offset);
}

void QuillonProcessor::controllerMoved (int number, int value, int offset)
{
    const auto target = learnTarget.load (std::memory_order_acquire);
    if (target >= 0 && target < learnTargets)
    {
        // A controller that already drives another target is not taken from it.
        bool conflicts = false;
        for (int other = 0; other < learnTargets; ++other)
            conflicts = conflicts || (other != target && assignedController (other) == number);

        // A conflicting controller leaves the target armed and still does its present job below.
        if (! conflicts)
        {
            // Learning X or Y carries on below, so the same message already moves cutoff or drive.
            set (static_cast<Parameter> (ccX + target), (float) number);
            learnTarget.store (-1, std::memory_order_release);

            // The message that teaches hold or panic does not also fire it.
            if (target >= holdTarget)
                return;
        }
    }

    const bool high = value >= 64;

    if (number == assignedController (0))
        setNormalized (cutoff, (float) value / 127.0f);

    if (number == assignedController (1))
        setNormalized (drive, (float) value / 127.0f);

    if (number == assignedController (2))
    {
        // Only a rise to 64 or more toggles: the values 0, 100, 127, 10, 90 toggle at 100 and at
        // 90.
        if (high && ! holdLatch)
            set (hold, rawValue (hold) > 0.5f ? 0.0f : 1.0f);
        holdLatch = high;
    }
    else if (number == assignedController (3))
    {
        if (high && ! panicLatch)
            panic (offset);
        panicLatch = high;
    }
    else if (number == allSoundOff || number == allNotesOff)
    {
        // Reached only if the number is not assigned to hold or panic. Any value fires it, with no
        // latch.
        panic (offset);
    }
}

void QuillonProcessor::panic (int offset)
{
    set (hold, 0.0f);
    engine.reset (sinkAt (offset), true);
}

void QuillonProcessor::noteMessage (const juce::MidiMessage& message,
                                    const quillon::Engine::Controls& controls,
                                    int offset)
{
    if (controls.source != 1)
        return;

    auto sink = sinkAt (offset);
    engine.checkConfiguration (controls, sink);

    // JUCE counts a note-on of velocity 0 as a note-off, so it releases the key. A wheel value of
    // 12288 with a bendRange of 2 gives 4096 / 8192 * 2 = 1.
    if (message.isNoteOn())
        engine.pressKey (controls, message.getNoteNumber(), (int) message.getVelocity(), sink);
    else if (message.isNoteOff())
        engine.releaseKey (controls, message.getNoteNumber(), sink);
    else if (message.isPitchWheel())
        engine.wheelBend = (float) (message.getPitchWheelValue() - 8192) / 8192.0f * (float) controls.bendRange;
}
