/*
 * Checks saving and loading of the processor's state, where a block is the framework's wrapped XML
 * with one PARAM entry per parameter and a load applies all of it or nothing. Most tests take a
 * saved document, edit it as elements, text or bytes, and hand it to setStateInformation. The
 * cases sit in tables of lambdas, and each is loaded into a processor holding distinctSettings, so
 * applied and untouched values can be told apart. resetRequest is the second sign: raised by an
 * applied load, left alone by an ignored one. The last test follows that request through
 * processBlock to the note-off it causes.
 */
#include "ParameterValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using P = QuillonProcessor;

// A value away from the default for every parameter, hold and record on. The
// committed fixture was saved by version 0.1.1 from exactly these settings.
const std::pair<P::Parameter, float> distinctSettings[] = {
    { P::inputGain, 7.5f },
    { P::threshold, -55.5f },
    { P::confidence, 0.9f },
    { P::sensitivity, 2.25f },
    { P::lowest, 40.0f },
    { P::highest, 77.0f },
    { P::inputChannel, 2.0f },
    { P::source, 1.0f },
    { P::midiOut, 0.0f },
    { P::channel, 11.0f },
    { P::transpose, -7.0f },
    { P::bends, 1.0f },
    { P::bendRange, 12.0f },
    { P::shape, 1.0f },
    { P::blend, 0.75f },
    { P::detune, 21.5f },
    { P::interval, 3.0f },
    { P::cutoff, 3300.0f },
    { P::resonance, 0.6f },
    { P::filterEnv, 0.2f },
    { P::attack, 42.0f },
    { P::release, 900.0f },
    { P::drive, 0.65f },
    { P::glide, 150.0f },
    { P::mix, 0.4f },
    { P::output, -12.5f },
    { P::arp, 1.0f },
    { P::rate, 2.0f },
    { P::tempo, 96.0f },
    { P::hold, 1.0f },
    { P::record, 1.0f },
    { P::ccX, 74.0f },
    { P::ccY, 71.0f },
    { P::ccHold, 64.0f },
    { P::ccPanic, 0.0f },
};

// Returns a new processor on every call, so no test inherits values or a raised resetRequest. The
// tests for ignored states also rely on set raising no resetRequest by itself.
std::unique_ptr<QuillonProcessor> processorWithDistinctSettings()
{
    auto processor = std::make_unique<QuillonProcessor>();
    for (const auto& [parameter, value] : distinctSettings)
        processor->set (parameter, value);
    return processor;
}

juce::MemoryBlock savedState (QuillonProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Null when the block does not carry the framework's wrapping or its XML cannot be parsed, so
// callers assert on it before use.
std::unique_ptr<juce::XmlElement> savedDocument (QuillonProcessor& processor)
{
    const auto block = savedState (processor);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock wrapped (const juce::XmlElement& document)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (document, block);
    return block;
}

// The framework's wrapping around any bytes, well-formed text or not.
juce::MemoryBlock wrappedText (const std::string& text)
{
    // The block holds the marker, the text's length, the text and one zero byte that the length
    // leaves out: 22 bytes of text make a block of 31. Marker and length must be right, or a
    // rejected case would be refused for its header and not for its text; the indented document
    // among the accepted cases passes through here too and shows that they are.
    constexpr int xmlMagic = 0x21324356;
    juce::MemoryOutputStream out;
    out.writeInt (xmlMagic);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

void load (QuillonProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The reference points into the document, which keeps ownership, and is good only while that entry
// exists. The parameter must be present: jassert checks this in debug builds only.
juce::XmlElement& entry (juce::XmlElement& document, P::Parameter parameter)
{
    auto* child = document.getChildByAttribute ("id", P::id (parameter));
    jassert (child != nullptr);
    return *child;
}

PlainValues valuesIn (const juce::XmlElement& document)
{
    // Parameters missing from the document stay 0. Expected values are read from the document that
    // was offered, so text such as 1.25E3 becomes 1250 here without a second table.
    PlainValues values {};
    for (int index = 0; index < P::parameterCount; ++index)
        if (auto* child = document.getChildByAttribute ("id", P::id ((P::Parameter) index)))
            values[(size_t) index] = (float) child->getDoubleAttribute ("value");
    return values;
}

// The framework passes a skewed value through its normalised form on the way
// in, which may move it by a rounding step.
void expectSameValues (const PlainValues& actual, const PlainValues& expected, const char* what)
{
    // The allowed error is relative for values above 1 in size and fixed below: 14000 may be off
    // by 0.14, 0.5 by 0.00001.
    for (int index = 0; index < P::parameterCount; ++index)
    {
        const auto e = expected[(size_t) index];
        EXPECT_NEAR (actual[(size_t) index], e, 1.0e-5f * std::max (1.0f, std::abs (e)))
            << what << ": " << P::id ((P::Parameter) index);
    }
}

// Takes its argument by value, so the caller's set keeps hold and record as they were. An applied
// load must end with these two off, whatever was saved or live, so the load tests pass their
// expected values through here.
PlainValues withTransientsOff (PlainValues values)
{
    values[(size_t) P::hold] = 0.0f;
    values[(size_t) P::record] = 0.0f;
    return values;
}

TEST (StateSaving, WritesHoldAndRecordAsOffWhileTheLiveSwitchesStayOn)
{
    auto processor = processorWithDistinctSettings();
    const auto document = savedDocument (*processor);
    ASSERT_NE (document, nullptr) << "the saved block is not the framework's wrapped XML";

    EXPECT_EQ (document->getTagName(), "QUILLON");
    EXPECT_EQ (document->getNumChildElements(), P::parameterCount);
    // An entry carries id and value and nothing more. Loading refuses a third attribute, so an
    // extra one written here would make saved states unloadable.
    for (auto* child : document->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getNumAttributes(), 2) << child->toString();
    }

    // The fallback of -1 makes a missing value attribute fail, where the usual fallback of 0 would
    // pass for switched off.
    EXPECT_EQ (entry (*document, P::hold).getDoubleAttribute ("value", -1.0), 0.0);
    EXPECT_EQ (entry (*document, P::record).getDoubleAttribute ("value", -1.0), 0.0);
    EXPECT_EQ (entry (*document, P::ccHold).getDoubleAttribute ("value"), 64.0) << "the other values are saved as they are";

    const auto live = plainValues (*processor);
    EXPECT_EQ (live[P::hold], 1.0f) << "saving switched the live hold off";
    EXPECT_EQ (live[P::record], 1.0f) << "saving switched the live recording off";
}

TEST (StateLoading, RestoresEverySettingInAFreshProcessorWithHoldAndRecordOff)
{
    auto original = processorWithDistinctSettings();
    const auto saved = savedState (*original);

    QuillonProcessor restored;
    load (restored, saved);

    const auto expected = withTransientsOff (plainValues (*original));
    // Compared exactly, unlike the fixture below: the expected values were read from a processor
    // that had already taken them in, not from a table of typed numbers.
    const auto actual = plainValues (restored);
    for (int index = 0; index < P::parameterCount; ++index)
        EXPECT_EQ (actual[(size_t) index], expected[(size_t) index]) << P::id ((P::Parameter) index);

    EXPECT_TRUE (restored.resetRequest.load()) << "a loaded state must reset the engine at the next block";
}

TEST (StateLoading, AStateSavedByVersion011StillLoads)
{
    const auto fixture = juce::File (FRETLARK_TEST_FIXTURES).getChildFile ("fretlark-0.1.1-state.bin");
    juce::MemoryBlock saved;
    ASSERT_TRUE (fixture.loadFileAsData (saved)) << "missing fixture " << fixture.getFullPathName();

    QuillonProcessor processor;
    load (processor, saved);

    // The array starts at zero, so a parameter without a row in distinctSettings would be expected
    // to load as 0. Changing a row there also changes what this fixture is expected to hold.
    PlainValues expected {};
    for (const auto& [parameter, value] : distinctSettings)
        expected[(size_t) parameter] = value;
    expectSameValues (plainValues (processor), withTransientsOff (expected), "fixture");
    EXPECT_TRUE (processor.resetRequest.load());
}

// bytes may edit the document it is given, and the expected values are then read from that edited
// document. A case that altered values only in its returned block would be compared with the old
// ones.
struct AcceptedState
{
    const char* what;
    std::function<juce::MemoryBlock (juce::XmlElement& document)> bytes;
};

TEST (StateLoading, AppliesAnyWholeValidStateWithHoldAndRecordOff)
{
    const AcceptedState cases[] = {
        { "the document as saved", [] (juce::XmlElement& d) { return wrapped (d); } },
        { "entries in reverse order",
          [] (juce::XmlElement& d)
          {
              // addChildElement takes ownership, so each child goes in as a copy while the
              // original stays with d. Order does not touch the expectations, because entries are
              // looked up by id.
              juce::XmlElement reversed (d.getTagName());
              for (int index = d.getNumChildElements(); --index >= 0;)
                  reversed.addChildElement (new juce::XmlElement (*d.getChildElement (index)));
              return wrapped (reversed);
          } },
        { "hold and record saved on",
          [] (juce::XmlElement& d)
          {
              entry (d, P::hold).setAttribute ("value", 1);
              entry (d, P::record).setAttribute ("value", 1);
              return wrapped (d);
          } },
        { "values at the ends of their ranges",
          [] (juce::XmlElement& d)
          {
              // The ends themselves belong to the ranges. The rejected cases step outside them,
              // with 20000 for cutoff and -2 for ccX.
              entry (d, P::cutoff).setAttribute ("value", 14000);
              entry (d, P::attack).setAttribute ("value", 1);
              entry (d, P::ccPanic).setAttribute ("value", 127);
              entry (d, P::ccX).setAttribute ("value", -1);
              return wrapped (d);
          } },
        { "values written with exponents and signs",
          [] (juce::XmlElement& d)
          {
              entry (d, P::cutoff).setAttribute ("value", "1.25E3");
              entry (d, P::blend).setAttribute ("value", "5e-1");
              entry (d, P::drive).setAttribute ("value", "1.0e-07");
              entry (d, P::tempo).setAttribute ("value", "+96");
              return wrapped (d);
          } },
        { "the document in the framework's indented form",
          [] (juce::XmlElement& d) { return wrappedText (d.toString().toStdString()); } },
        { "a block of exactly 1 MiB",
          [] (juce::XmlElement& d)
          {
              // Growing the block with zeros brings it to 1,048,576 bytes, the largest size
              // accepted; one byte more is among the rejected cases. It also shows that zero bytes
              // after the text count as padding.
              auto block = wrapped (d);
              block.setSize (1 << 20, true);
              return block;
          } },
    };

    QuillonProcessor source;
    source.set (P::cutoff, 5000.0f);
    source.set (P::ccY, 12.0f);
    const auto document = savedDocument (source);
    ASSERT_NE (document, nullptr);

    for (const auto& c : cases)
    {
        juce::XmlElement offered (*document);
        const auto bytes = c.bytes (offered);

        // The receiver starts with hold and record on, so a load that merely skipped those two
        // would fail.
        auto processor = processorWithDistinctSettings();
        load (*processor, bytes);

        expectSameValues (plainValues (*processor), withTransientsOff (valuesIn (offered)), c.what);
        EXPECT_TRUE (processor->resetRequest.load()) << c.what << ": no reset requested";
    }
}

// offer performs the load itself instead of returning a block, because some cases pass a pointer
// and a size that do not belong together.
struct RejectedState
{
    const char* what;
    std::function<void (QuillonProcessor& processor, juce::XmlElement& document)> offer;
};

// For edits the element tree can express. The change is captured by value, since the returned
// lambda runs long after this call has ended.
RejectedState edited (const char* what, std::function<void (juce::XmlElement&)> change)
{
    return { what,
             [change] (QuillonProcessor& processor, juce::XmlElement& document)
             {
                 change (document);
                 load (processor, wrapped (document));
             } };
}

RejectedState bytes (const char* what, std::function<juce::MemoryBlock (juce::XmlElement&)> make)
{
    return { what, [make] (QuillonProcessor& processor, juce::XmlElement& document) { load (processor, make (document)); } };
}

// The document's text as the framework writes it, with an edit.
RejectedState text (const char* what, std::function<void (std::string&)> change)
{
    return bytes (what,
                  [change] (juce::XmlElement& d)
                  {
                      // Single-line text is the form that wrapped also writes, so the edit is the
                      // only difference from a state that would load.
                      auto written = d.toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
                      change (written);
                      return wrappedText (written);
                  });
}

// An edit that finds nothing to replace is reported as a failure of its own, so a change in the
// framework's output cannot go unnoticed and leave a case with unedited text.
void replaceFirst (std::string& text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    if (at == std::string::npos)
        ADD_FAILURE() << "the saved text holds no " << from;
    else
        text.replace (at, from.size(), to);
}

TEST (StateLoading, IgnoresEveryStateThatIsNotValidAsAWhole)
{
    // A null identifier leaves the id attribute out altogether. The new entry comes on top of the
    // 35 already there.
    const auto paramWith = [] (juce::XmlElement& d, const char* identifier, double value)
    {
        auto* child = d.createNewChildElement ("PARAM");
        if (identifier != nullptr)
            child->setAttribute ("id", identifier);
        child->setAttribute ("value", value);
    };

    // Entry counts alone cannot sort these cases. Removing glide leaves 34 entries and an added
    // one makes 36, but renaming cutoff to cutof, or to drive, keeps 35; only matching each id to
    // exactly one parameter tells those apart. The later cases turn to values, the root's name,
    // sizes, the wrapping and the spelling of the text. The lambdas that call paramWith hold it by
    // reference, so it must be declared before the table.
    const RejectedState cases[] = {
        edited ("34 entries", [] (juce::XmlElement& d) { d.removeChildElement (&entry (d, P::glide), true); }),
        edited ("an extra entry naming no parameter", [&] (juce::XmlElement& d) { paramWith (d, "sparkle", 0.0); }),
        edited ("an extra entry without an id", [&] (juce::XmlElement& d) { paramWith (d, nullptr, 0.0); }),
        edited ("one entry renamed to no parameter",
                [] (juce::XmlElement& d) { entry (d, P::cutoff).setAttribute ("id", "cutof"); }),
        edited ("a parameter given twice",
                [] (juce::XmlElement& d) { d.addChildElement (new juce::XmlElement (entry (d, P::drive))); }),
        edited ("a parameter given twice and another missing",
                [] (juce::XmlElement& d) { entry (d, P::cutoff).setAttribute ("id", "drive"); }),
        edited ("cutoff above its range", [] (juce::XmlElement& d) { entry (d, P::cutoff).setAttribute ("value", 20000); }),
        edited ("ccX below its range", [] (juce::XmlElement& d) { entry (d, P::ccX).setAttribute ("value", -2); }),
        edited ("resonance just above its range",
                [] (juce::XmlElement& d) { entry (d, P::resonance).setAttribute ("value", 0.9500001); }),
        edited ("threshold without a value (reads 0)",
                [] (juce::XmlElement& d) { entry (d, P::threshold).removeAttribute ("value"); }),
        edited ("a value that is not a number", [] (juce::XmlElement& d) { entry (d, P::mix).setAttribute ("value", "nan"); }),
        edited ("an infinite value", [] (juce::XmlElement& d) { entry (d, P::tempo).setAttribute ("value", "inf"); }),
        edited ("a negatively infinite value",
                [] (juce::XmlElement& d) { entry (d, P::inputGain).setAttribute ("value", "-inf"); }),
        edited ("a value with text after the number",
                [] (juce::XmlElement& d) { entry (d, P::blend).setAttribute ("value", "0.5 and a bit"); }),
        edited ("an exponent of many digits",
                [] (juce::XmlElement& d) { entry (d, P::confidence).setAttribute ("value", "0.8e999999761581421"); }),
        edited ("an empty value", [] (juce::XmlElement& d) { entry (d, P::inputGain).setAttribute ("value", ""); }),
        edited ("the root PARAM", [] (juce::XmlElement& d) { d.setTagName ("PARAM"); }),
        edited ("the root in lower case", [] (juce::XmlElement& d) { d.setTagName ("quillon"); }),
        bytes ("an empty block", [] (juce::XmlElement&) { return juce::MemoryBlock(); }),
        { "a valid state offered with a size of 0",
          [] (QuillonProcessor& p, juce::XmlElement& d) { p.setStateInformation (wrapped (d).getData(), 0); } },
        { "no data with the size of a valid state",
          [] (QuillonProcessor& p, juce::XmlElement& d) { p.setStateInformation (nullptr, (int) wrapped (d).getSize()); } },
        bytes ("a valid state padded to 1,048,577 bytes",
               [] (juce::XmlElement& d)
               {
                   auto block = wrapped (d);
                   block.setSize ((1 << 20) + 1, true);
                   return block;
               }),
        bytes ("the document as plain text, not wrapped",
               [] (juce::XmlElement& d)
               {
                   const auto text = d.toString();
                   return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
               }),
        bytes ("wrapped text that is not XML", [] (juce::XmlElement&) { return wrappedText ("QUILLON, but no markup"); }),
        bytes ("wrapped XML cut off halfway",
               [] (juce::XmlElement& d)
               {
                   // wrappedText writes the length of the shortened text, so the header is right
                   // and only the XML is incomplete.
                   const auto text = d.toString (juce::XmlElement::TextFormat().singleLine());
                   return wrappedText (text.substring (0, text.length() / 2).toStdString());
               }),
        bytes ("an entity declared in terms of itself",
               [] (juce::XmlElement&)
               { return wrappedText (R"(<!DOCTYPE QUILLON [<!ENTITY x "a&x;">]><QUILLON a="&x;"/>)"); }),
        bytes ("elements nested 100,000 deep",
               [] (juce::XmlElement&)
               { return wrappedText ("<QUILLON>" + juce::String::repeatedString ("<a>", 100000).toStdString() + "</QUILLON>"); }),
        bytes ("a processing instruction amid an element's text",
               [] (juce::XmlElement&) { return wrappedText ("<QUILLON>0<?x?> y</QUILLON>"); }),
        bytes ("a character outside 7-bit text, which the framework always escapes",
               [] (juce::XmlElement& d)
               {
                   // The 8 skips the opening bracket and the seven letters of QUILLON, so the
                   // attribute lands directly after the tag name. Its value is one character made
                   // of two UTF-8 bytes.
                   auto text = d.toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
                   return wrappedText (text.insert (text.find ("<QUILLON") + 8, " note=\"\xc3\xa9\""));
               }),
        // Only the form the framework writes for us reaches its XML reader.
        edited ("a foreign attribute on the root", [] (juce::XmlElement& d) { d.setAttribute ("colour", "teal"); }),
        edited ("a third attribute on an entry",
                [] (juce::XmlElement& d) { entry (d, P::cutoff).setAttribute ("note", "kept by nobody"); }),
        edited ("an element inside an entry",
                [] (juce::XmlElement& d) { entry (d, P::drive).createNewChildElement ("EXTRA"); }),
        edited ("an entry element of another name", [] (juce::XmlElement& d) { entry (d, P::glide).setTagName ("ENTRY"); }),
        text ("an identifier spelt with a character reference",
              [] (std::string& t) { replaceFirst (t, "id=\"cutoff\"", "id=\"cut&#111;ff\""); }),
        text ("a value spelt with an entity reference",
              [] (std::string& t) { replaceFirst (t, "id=\"tempo\" value=\"", "id=\"tempo\" value=\"&amp;"); }),
        text ("a character reference cut off at the end of the text", [] (std::string& t) { t += "&#xaC"; }),
        text ("a comment between entries", [] (std::string& t) { replaceFirst (t, "/><", "/><!-- x --><"); }),
        text ("text between entries", [] (std::string& t) { replaceFirst (t, "/><", "/>x<"); }),
        text ("attributes in the other order",
              [] (std::string& t) { replaceFirst (t, "id=\"mix\" value=\"1.0\"", "value=\"1.0\" id=\"mix\""); }),
        text ("attribute values in single quotes", [] (std::string& t) { replaceFirst (t, "id=\"mix\"", "id='mix'"); }),
        text ("no XML declaration", [] (std::string& t) { t.erase (0, t.find ("<QUILLON")); }),
        text ("another XML version", [] (std::string& t) { replaceFirst (t, "version=\"1.0\"", "version=\"1.1\""); }),
        bytes ("a text length beyond the block",
               [] (juce::XmlElement& d)
               {
                   // Bytes 4 to 7 hold the text length with the lowest byte first, which makes
                   // byte 5 the one that counts in steps of 256.
                   auto block = wrapped (d);
                   static_cast<juce::uint8*> (block.getData())[5] += 1; // 256 bytes more than there are
                   return block;
               }),
        bytes ("bytes after the text that are no padding",
               [] (juce::XmlElement& d)
               {
                   // The x comes after the closing zero byte, where only zeros pass as padding.
                   auto block = wrapped (d);
                   block.append ("x", 1);
                   return block;
               }),
    };

    // The document holds defaults and the receiver holds none of them, so even a partly applied
    // state would show in the comparison.
    QuillonProcessor defaults;
    const auto document = savedDocument (defaults);
    ASSERT_NE (document, nullptr);

    for (const auto& c : cases)
    {
        auto processor = processorWithDistinctSettings();
        const auto before = plainValues (*processor);

        juce::XmlElement offered (*document);
        c.offer (*processor, offered);

        const auto after = plainValues (*processor);
        for (int index = 0; index < P::parameterCount; ++index)
            EXPECT_EQ (after[(size_t) index], before[(size_t) index]) << c.what << " changed " << P::id ((P::Parameter) index);
        EXPECT_FALSE (processor->resetRequest.load()) << c.what << " requested a reset";
    }
}

// Blocks on which the framework's XML reader once read past the end of its
// text (found by the saved-state fuzzer); the sanitized build proves it stays
// inside now.
TEST (StateLoading, IgnoresHostileStatesOnWhichTheXmlReaderOnceOverran)
{
    const auto files = juce::File (FRETLARK_TEST_FIXTURES)
                           .getChildFile ("hostile-states")
                           .findChildFiles (juce::File::findFiles, false, "*.state");
    // A missing or empty folder gives an empty list, and the loop below would then pass without
    // loading anything.
    ASSERT_FALSE (files.isEmpty()) << "no hostile states in the fixtures";

    for (const auto& file : files)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();

        auto processor = processorWithDistinctSettings();
        const auto before = plainValues (*processor);
        load (*processor, block);

        const auto after = plainValues (*processor);
        for (int index = 0; index < P::parameterCount; ++index)
            EXPECT_EQ (after[(size_t) index], before[(size_t) index])
                << file.getFileName() << " changed " << P::id ((P::Parameter) index);
        EXPECT_FALSE (processor->resetRequest.load()) << file.getFileName() << " requested a reset";
    }
}

struct NoteRelease
{
    const char* what;
    std::function<void (QuillonProcessor&)> change;
};

// Settings that the next block would take as a new configuration reset the
// engine anyway; these changes keep the configuration, so only the reset
// request can end the note.
TEST (StateLoading, TheNextBlockReleasesTheSoundingNoteAfterALoadOrAPreset)
{
    // The loaded state is the processor's own, saved a moment earlier, so it brings the same
    // values back and only the request is new.
    const NoteRelease cases[] = {
        { "loading a state", [] (QuillonProcessor& p) { load (p, savedState (p)); } },
        { "choosing a factory sound", [] (QuillonProcessor& p) { p.preset (3); } },
    };

    for (const auto& c : cases)
    {
        QuillonProcessor processor;
        // With source at 1 the incoming key plays the note, so the audio can stay silent.
        processor.set (P::source, 1.0f);
        processor.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        audio.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
        processor.processBlock (audio, midi);
        // midi serves as input and output: processBlock replaces the key with the events it sends,
        // so an empty buffer means that nothing was played.
        ASSERT_FALSE (midi.isEmpty()) << c.what << ": the key played no note";

        c.change (processor);
        audio.clear();
        // Cleared so that the first block's output is not fed back in. No key-up is sent either,
        // which leaves the reset request as the only cause for a release.
        midi.clear();
        processor.processBlock (audio, midi);

        std::vector<std::pair<juce::MidiMessage, int>> events;
        for (const auto metadata : midi)
            events.emplace_back (metadata.getMessage(), metadata.samplePosition);

        // Asserted because events 0 and 1 are read next; further events may follow them.
        ASSERT_GE (events.size(), 2u) << c.what << ": the note was not released";
        // The order matters: a wheel move ahead of the note-off would reach a note still sounding.
        // 8192 is the centre of the wheel's range of 0 to 16383.
        EXPECT_TRUE (events[0].first.isNoteOff() && events[0].first.getNoteNumber() == 60) << c.what;
        EXPECT_TRUE (events[1].first.isPitchWheel() && events[1].first.getPitchWheelValue() == 8192) << c.what;
        // Both belong at sample 0: the release happens as the block starts, not at offset 10,
        // where the key was played in the block before.
        EXPECT_EQ (events[0].second, 0) << c.what;
        EXPECT_EQ (events[1].second, 0) << c.what;
    }
}

} // namespace
