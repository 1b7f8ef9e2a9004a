/*
 * Wraps a processor by reference and forwards reads, writes and calls to its members without
 * keeping a copy, so each answer is the processor's current one and the processor must outlive it.
 */
#pragma once

#include "PluginProcessor.h"

// Reaches the audio thread's bookkeeping that hosts and the editor never see.
struct QuillonProcessorInspector
{
    explicit QuillonProcessorInspector (QuillonProcessor& p) : processor (p) {}

    double sampleRate() const { return processor.sampleRate; }
    int soundingNote() const { return processor.soundingNote.load(); }
    int pendingOffNote() const { return processor.pendingOffNote.load(); }
    int pendingOffChannel() const { return processor.pendingOffChannel.load(); }

    void makeNoteSound (int note, int channel)
    {
        // The channel goes in before the note, so a thread that loads the new note and then the
        // channel cannot pair it with the previous channel.
        processor.soundingChannel.store (channel);
        processor.soundingNote.store (note);
    }

    bool holdLatch() const { return processor.holdLatch; }
    void emit (const quillon::Engine::Event& event, int offset) { processor.emit (event, offset); }
    void refillMidiReserves() { processor.refillMidiReserves(); }

    QuillonProcessor& processor;
};
