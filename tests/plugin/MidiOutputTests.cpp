/*
 * Drives MidiOutput on its own: events are added after beginBlock, handTo passes them to a host's
 * buffer, and the tests read that buffer back as raw bytes. Two kinds of state outlive a block.
 * The sounding note becomes an owed note-off when prepare is called, and the stock of spare
 * reserves shrinks when storage is traded and returns to full with refill.
 */
#include "EngineTestSupport.h"
#include "MidiOutput.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using quillon::test::bend;
using quillon::test::controller;
using quillon::test::noteOff;
using quillon::test::noteOn;

struct Sent
{
    int sample;
    std::vector<juce::uint8> bytes;
    bool operator== (const Sent& other) const { return sample == other.sample && bytes == other.bytes; }
};

// Copies the bytes out, because the metadata only points into the buffer's own storage.
std::vector<Sent> sentIn (const juce::MidiBuffer& midi)
{
    std::vector<Sent> sent;
    for (const auto metadata : midi)
        sent.push_back ({ metadata.samplePosition, { metadata.data, metadata.data + metadata.numBytes } });
    return sent;
}

TEST (MidiOutput, WritesEachEventAsItsMidiBytesAtItsSample)
{
    MidiOutput output;
    output.beginBlock();
    output.add (noteOn (64, 90, 2), 3);
    output.add (bend (9000, 2), 5);
    output.add (controller (101, 7, 16), 5);
    output.add (noteOff (64, 2), 9);

    juce::MidiBuffer host;
    output.handTo (host);
    // The low half of the status byte is the channel minus one, so channel 2 gives 0x91 and
    // channel 16 gives 0xbf. A bend is sent low seven bits first: 9000 = 70 * 128 + 40 becomes 40,
    // 70. The two events at sample 5 must keep the order in which they were added.
    const std::vector<Sent> expected { { 3, { 0x91, 64, 90 } },
                                       { 5, { 0xe1, 9000 & 0x7f, 9000 >> 7 } },
                                       { 5, { 0xbf, 101, 7 } },
                                       { 9, { 0x81, 64, 0 } } };
    EXPECT_EQ (sentIn (host), expected);
}

TEST (MidiOutput, OnlyTheMatchingNoteOffEndsTheSoundingNote)
{
    MidiOutput output;
    // The sounding note is tracked as events are added, without waiting for handTo.
    output.add (noteOn (60, 100, 2), 0);
    EXPECT_EQ (output.soundingNote(), 60);

    output.add (noteOff (61, 2), 0);
    output.add (noteOff (60, 3), 0);
    EXPECT_EQ (output.soundingNote(), 60) << "another note or channel ended the sounding note";

    output.add (noteOff (60, 2), 0);
    EXPECT_EQ (output.soundingNote(), -1);
}

TEST (MidiOutput, APrepareOwesASoundingNoteItsNoteOffOnce)
{
    MidiOutput output;
    output.prepare();
    EXPECT_EQ (output.owedNote().number, -1) << "nothing sounded, nothing is owed";

    output.add (noteOn (64, 100, 3), 0);
    // This prepare turns the sounding 64 into an owed note; the next one finds nothing sounding
    // and must not overwrite it with -1.
    output.prepare();
    EXPECT_EQ (output.soundingNote(), -1);
    output.prepare();
    const auto owed = output.owedNote();
    EXPECT_EQ (owed.number, 64) << "a prepare with no sounding note dropped what is owed";
    EXPECT_EQ (owed.channel, 3);

    // owedNote only looks, while takeOwedNote also clears, which is what keeps the note-off from
    // going out twice.
    EXPECT_EQ (output.takeOwedNote().number, 64);
    EXPECT_EQ (output.takeOwedNote().number, -1) << "the note-off was owed twice";
}

// A host that hands over a buffer too small for the block walks off with our
// reserve; its own storage is traded for a spare at the next block, and the
// spare is made whole again off the audio thread.
TEST (MidiOutput, AHostsSmallBufferIsTradedForASpareReserveThatARefillReplaces)
{
    MidiOutput output;
    const auto spares = output.spareReserves();
    ASSERT_GT (spares, 0);

    const auto sendBlock = [&output] (juce::MidiBuffer& host, int notes)
    {
        output.beginBlock();
        for (int i = 0; i < notes; ++i)
            output.add (noteOn (40 + i, 100), i);
        output.handTo (host);
    };

    // A new buffer has no storage of its own, so it is too small for the first block.
    juce::MidiBuffer host;
    sendBlock (host, 20);
    EXPECT_EQ (host.getNumEvents(), 20) << "the host's buffer did not leave with exactly the block's events";
    EXPECT_EQ (output.spareReserves(), spares) << "the trade happens only at the next block";

    sendBlock (host, 20);
    // The buffer came in still holding the last block's 20 events; a count of 20 and not 40 shows
    // that they are replaced, not added to.
    EXPECT_EQ (host.getNumEvents(), 20);
    EXPECT_EQ (output.spareReserves(), spares - 1) << "the host's storage was written into";

    output.refill();
    EXPECT_EQ (output.spareReserves(), spares);

    // A host that keeps its buffer hands back the storage it was lent.
    sendBlock (host, 1);
    sendBlock (host, 30);
    EXPECT_EQ (host.getNumEvents(), 30);
    EXPECT_EQ (output.spareReserves(), spares) << "storage handed back was traded for a spare";
}
} // namespace
