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
        processor.soundingChannel.store (channel);
        processor.soundingNote.store (note);
    }

    QuillonProcessor& processor;
};
