#pragma once

// The note engine's event-producing steps, templates over the sink that
// receives each NoteEngine::Event. Included by NoteEngine.h only.

namespace quillon
{

template <typename Sink>
void NoteEngine::start (const Controls& controls, bool restartArp, Sink&& sink)
{
    const int previous = playingNote;
    releaseOutput (sink);

    if (restartArp)
    {
        arpStep = 0;
        arpPhase = 0.0;
    }

    playingNote = std::clamp (inputNote + controls.transpose + arpeggioOffset (controls), 0, 127);

    // A note out of silence starts at its own pitch; only a note that replaces
    // a sounding one glides.
    if (previous < 0)
        currentHz = targetHz = noteFrequency ((float) playingNote + playedOffset (controls));

    gate = true;
    emitOn (controls, sink);
}

template <typename Sink>
void NoteEngine::emitOn (const Controls& controls, Sink&& sink)
{
    if (! controls.midiOut || playingNote < 0)
        return;

    outputChannel = std::clamp (controls.channel, 1, 16);

    if (controls.bends && sentBendRange[outputChannel - 1] != controls.bendRange)
        announceBendRange (controls, sink);

    sink (Event { Event::pitchBend, outputChannel, 0, centreBend });
    lastBend = centreBend;

    outputNote = playingNote;
    sink (Event { Event::noteOn, outputChannel, outputNote, velocity() });
    publishedOutputNote.store (outputNote, std::memory_order_release);
}

template <typename Sink>
void NoteEngine::release (Sink&& sink)
{
    releaseOutput (sink);
    playingNote = -1;
    inputNote = -1;
    gate = false;
    onset = false;
    candidateNote = -1;
    candidateCount = 0;
}

template <typename Sink>
void NoteEngine::reset (Sink&& sink, bool panic)
{
    awaitQuiet = panic;
    quietWait = 0;
    releaseOutput (sink);

    playingNote = -1;
    inputNote = -1;
    gate = false;
    envelope = 0.0f;
    playedGain = 0.0f;
    filterS1 = filterS2 = 0.0;

    std::fill (std::begin (heldVelocity), std::end (heldVelocity), 0);
    tracker.reset();

    candidateNote = -1;
    candidateCount = 0;
    onset = false;

    publishedNote.store (-1, std::memory_order_release);
    publishedVelocity.store (0, std::memory_order_release);
}

template <typename Sink>
void NoteEngine::pressKey (const Controls& controls, int note, int velocity, Sink&& sink)
{
    awaitQuiet = false;
    heldVelocity[note] = velocity;
    pressOrder[note] = ++pressCounter;
    inputNote = note;
    pitchOffset = 0.0f;
    noteLevel = (float) velocity / 127.0f;
    start (controls, true, sink);
}

template <typename Sink>
void NoteEngine::releaseKey (const Controls& controls, int note, Sink&& sink)
{
    heldVelocity[note] = 0;

    // A key released in the background only leaves the set of held keys.
    if (note != inputNote)
        return;

    int latest = -1;
    for (int key = 0; key < 128; ++key)
        if (heldVelocity[key] > 0 && (latest < 0 || pressOrder[key] > pressOrder[latest]))
            latest = key;

    if (latest >= 0)
    {
        inputNote = latest;
        noteLevel = (float) heldVelocity[latest] / 127.0f;
        start (controls, true, sink);
    }
    else if (! controls.hold)
    {
        release (sink);
    }
}

template <typename Sink>
void NoteEngine::checkConfiguration (const Controls& controls, Sink&& sink)
{
    if (controls.source == lastSource && controls.channel == lastChannel
        && controls.transpose == lastTranspose && controls.bendRange == lastBendRange
        && controls.arp == lastArp && controls.bends == lastBends)
        return;

    reset (sink, false);
    lastSource = controls.source;
    lastChannel = controls.channel;
    lastTranspose = controls.transpose;
    lastBendRange = controls.bendRange;
    lastArp = controls.arp;
    lastBends = controls.bends;
}

template <typename Sink>
void NoteEngine::midiOutputOff (const Controls& controls, Sink&& sink)
{
    if (! controls.midiOut && outputNote >= 0)
        releaseOutput (sink);
}

template <typename Sink>
void NoteEngine::processSample (const Controls& controls, float x, Sink&& sink)
{
    runSample (controls, x, [this, &controls, x]
               { return tracker.process (x, controls.lowestNote, controls.highestNote, controls.confidence); },
               sink);
}

template <typename Sink>
void NoteEngine::processSample (const Controls& controls, float x, const PitchTracker::Result& analysis, Sink&& sink)
{
    runSample (controls, x, [&analysis] { return analysis; }, sink);
}

//==============================================================================
template <typename Sink>
void NoteEngine::releaseOutput (Sink& sink)
{
    if (outputNote >= 0)
    {
        sink (Event { Event::noteOff, outputChannel, outputNote, 0 });
        sink (Event { Event::pitchBend, outputChannel, 0, centreBend });
        outputNote = -1;
        lastBend = centreBend;
    }

    publishedOutputNote.store (-1, std::memory_order_release);
}

template <typename Sink>
void NoteEngine::bendRangeMessage (int channel, int bendRange, Sink&& sink)
{
    // Registered parameter 0 (pitch-bend sensitivity): select, set semitones
    // and cents, deselect, so a later data entry cannot change it by accident.
    const int semitones = std::clamp (bendRange, 0, 127);
    const int messages[6][2] { { 101, 0 }, { 100, 0 }, { 6, semitones }, { 38, 0 }, { 101, 127 }, { 100, 127 } };

    for (const auto& message : messages)
        sink (Event { Event::controller, channel, message[0], message[1] });
}

template <typename Sink>
void NoteEngine::announceBendRange (const Controls& controls, Sink& sink)
{
    bendRangeMessage (outputChannel, controls.bendRange, sink);
    sentBendRange[outputChannel - 1] = controls.bendRange;
}

template <typename Analyse, typename Sink>
void NoteEngine::runSample (const Controls& controls, float x, Analyse&& analyse, Sink& sink)
{
    followInputLevels (x);

    if (awaitQuiet)
        waitForQuiet (controls);

    // While waiting for quiet the tracker is not fed, so a string still
    // ringing after a panic cannot start a note.
    if (controls.source == 1 || awaitQuiet)
        checkMidiKeys (controls, sink);
    else
        decideGuitarNote (controls, analyse, sink);
}

template <typename Analyse, typename Sink>
void NoteEngine::decideGuitarNote (const Controls& controls, Analyse& analyse, Sink& sink)
{
    detectOnset (controls);
    countQuiet (controls);

    const PitchTracker::Result r = analyse();

    if (r.ready)
        judgeAnalysis (controls, r, sink);

    if (! controls.hold)
        testRelease (controls, sink);
    else if (inputNote >= 0)
        keepNoteSounding (controls, sink);
}

template <typename Sink>
void NoteEngine::judgeAnalysis (const Controls& controls, const PitchTracker::Result& r, Sink& sink)
{
    publishedConfidence.store (r.confidence, std::memory_order_release);

    if (! r.voiced || fastLevel <= controls.gateLevel)
    {
        countUp (unvoicedSamples, (int) (0.004 * sampleRate));
        return;
    }

    unvoicedSamples = 0;
    const int note = roundLimited (r.pitch, 0, 127);

    // A new note must be seen by two analyses in a row before it can sound.
    if (note != candidateNote)
    {
        candidateNote = note;
        candidateCount = 1;
        return;
    }

    const int confirmations = candidateCount;
    countUp (candidateCount, 1);

    switch (decide (controls, r.pitch, note, confirmations))
    {
        case Decision::ignore:
            break;

        case Decision::follow:
            pitchOffset = r.pitch - (float) inputNote;
            break;

        case Decision::change:
            inputNote = note;
            pitchOffset = r.pitch - (float) note;
            noteLevel = pickLevel (controls);
            gate = true;
            start (controls, true, sink);
            onset = false;
            break;
    }
}

template <typename Sink>
void NoteEngine::checkMidiKeys (const Controls& controls, Sink& sink)
{
    if (inputNote < 0)
        return;

    // A key that went up while hold was on ends its note once hold is off.
    if (controls.hold || heldVelocity[inputNote] != 0)
        keepNoteSounding (controls, sink);
    else
        release (sink);
}

template <typename Sink>
void NoteEngine::testRelease (const Controls& controls, Sink& sink)
{
    if (inputNote < 0)
        return;

    if (quietSamples > 0.022 * sampleRate || unvoicedSamples > 0.09 * sampleRate)
        release (sink);
    else
        keepNoteSounding (controls, sink);
}

template <typename Sink>
void NoteEngine::keepNoteSounding (const Controls& controls, Sink& sink)
{
    if (controls.arp)
        stepArpeggio (controls, sink);

    // MIDI output switched on while a note plays sends that note at once.
    if (controls.midiOut && outputNote < 0 && playingNote >= 0)
        emitOn (controls, sink);

    updateGlideTarget (controls);

    if (controls.midiOut && controls.bends && outputNote >= 0)
        followBend (controls, sink);
}

template <typename Sink>
void NoteEngine::stepArpeggio (const Controls& controls, Sink& sink)
{
    // arpPhase counts the samples of the step before this one, so the sample
    // a note starts on is its step's first and every step, the first after a
    // new note included, lasts its full length.
    const double stepLength = arpeggioStepLength (controls);

    if (arpPhase >= stepLength)
    {
        arpPhase = std::fmod (arpPhase, stepLength);
        arpStep = (arpStep + 1) % 4;
        start (controls, false, sink);
    }
    else if (arpPhase > 0.78 * stepLength && playingNote >= 0)
    {
        // Each step sounds for 78 % of its length; the envelope releases in the gap.
        releaseOutput (sink);
        playingNote = -1;
    }

    arpPhase += 1.0;
}

template <typename Sink>
void NoteEngine::followBend (const Controls& controls, Sink& sink)
{
    // At most one check per 10 ms and only changes above 16 steps, so a held
    // vibrato stays near a hundred bend messages a second.
    if (++bendCounter < 0.01 * sampleRate)
        return;

    bendCounter = 0;
    const auto semitones = (float) std::max (controls.bendRange, 1);
    const int bend = roundLimited (playedOffset (controls) * (float) centreBend / semitones + (float) centreBend, 0, 16383);

    if (std::abs (bend - lastBend) > 16)
    {
        sink (Event { Event::pitchBend, outputChannel, 0, bend });
        lastBend = bend;
    }
}

} // namespace quillon
