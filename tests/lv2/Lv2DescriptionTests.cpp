// The build mends what the framework's LV2 wrapper writes of the plug-in: the
// wrapper's own lines become ours, once, and a description the wrapper no
// longer writes as expected fails the build instead of shipping.
#include "Lv2Description.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
using fretlark::presets::mendLv2Description;

// The text builders below take the address from here, so the strings they write and the ones the
// tests expect always agree on it.
const juce::String uri (JucePlugin_LV2URI);

// The plug-in's entries as the wrapper writes them, with what surrounds them.
juce::String wrapperDsp()
{
    // JucePlugin_ManufacturerEmail is pasted between string literals, so it has to be a literal
    // itself.
    return "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n\n<" + uri + ">\n\tui:ui <" + uri
           + ":UI> ;\n\ta lv2:Plugin ;\n\tdoap:name \"Fretlark\" ;\n\tdoap:maintainer [\n\t\ta foaf:Person ;\n"
             "\t\tfoaf:name \"Brindlecot Audio\" ;\n\t\tfoaf:homepage <https://brindlecot.audio> ;\n"
             "\t\tfoaf:mbox <" JucePlugin_ManufacturerEmail "> ;\n\t] ;\n\tlv2:port [\n\t] .\n";
}

juce::String wrapperUi()
{
    // The line opts:interface stands here twice, once under lv2:extensionData and once under
    // lv2:optionalFeature. Only the second is to go, so the tests always look for it together with
    // its neighbours.
    return "<" + uri
           + ":UI>\n\tlv2:extensionData\n\t\tui:idleInterface ,\n\t\topts:interface ,\n\t\tui:noUserResize ,\n"
             "\t\tui:resize ;\n\n\tlv2:optionalFeature\n\t\tui:resize ,\n\t\topts:interface ,\n\t\topts:options ;\n";
}

juce::String programPreset (int index)
{
    // The preset's name counts from one and its program value from zero: index 0 gives ":preset1"
    // with the value "0".
    return "<" + uri + ":preset" + juce::String (index + 1) + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" + uri
           + "> ;\n\trdfs:label \"Default\" ;\n\tstate:state [ <" + uri + ":Program> \"" + juce::String (index)
           + "\"^^xsd:int ; ] .\n\n";
}

juce::String wrapperManifest (int programs)
{
    // With no programs this is the plug-in's entry alone. Each preset only adds a block after it,
    // so the result for 0 is exactly what the manifest for 1 must become.
    juce::String text = "<" + uri + ">\n\ta lv2:Plugin ;\n\trdfs:seeAlso <dsp.ttl> .\n\n";
    for (int i = 0; i < programs; ++i)
        text << programPreset (i);
    return text;
}

// Gives each test a temporary folder of its own as the bundle, removed afterwards even when an
// assertion ends the test early.
class Lv2Description : public testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused path, so the folder still has to be made.
        bundle = juce::File::createTempFile ("lv2");
        ASSERT_TRUE (bundle.createDirectory());
    }

    void TearDown() override { bundle.deleteRecursively(); }

    void write (const char* name, const juce::String& text)
    {
        // The flags ask for UTF-8 without a byte order mark. The explicit "\n" replaces JUCE's
        // default of "\r\n", with which the text read back would no longer match the strings built
        // above.
        bundle.getChildFile (name).replaceWithText (text, false, false, "\n");
    }
    juce::String read (const char* name) const { return bundle.getChildFile (name).loadFileAsString(); }

    // Overwrites all three files, so a loop can call it again to undo what the round before left.
    void writeWrapperBundle (int programs)
    {
        write ("dsp.ttl", wrapperDsp());
        write ("ui.ttl", wrapperUi());
        write ("manifest.ttl", wrapperManifest (programs));
    }

    juce::File bundle;
};

TEST_F (Lv2Description, TheWrappersLinesBecomeOursOnceAndTheLoneProgramGoes)
{
    writeWrapperBundle (1);
    // An empty string means success; otherwise the result is the error text.
    ASSERT_EQ (mendLv2Description (bundle), juce::String());

    const auto dsp = read ("dsp.ttl");
    EXPECT_TRUE (dsp.contains ("\ta lv2:InstrumentPlugin , doap:Project ;\n\tdoap:name")) << dsp;
    EXPECT_TRUE (dsp.contains ("\t\ta foaf:Organization ;\n")) << dsp;
    EXPECT_FALSE (dsp.contains ("foaf:Person")) << dsp;
    // Whether the address line stays depends on the build's settings, so the expectation follows
    // the macro instead of assuming one.
    EXPECT_EQ (dsp.contains ("foaf:mbox"), juce::String (JucePlugin_ManufacturerEmail).isNotEmpty()) << dsp;
    EXPECT_FALSE (dsp.contains ("<>")) << "an empty address is left in:\n" << dsp;

    const auto ui = read ("ui.ttl");
    // The two lines standing next to each other show that what was between them went and the
    // list's commas still fit.
    EXPECT_TRUE (ui.contains ("\t\topts:interface ,\n\t\tui:resize ;\n")) << "the UI's extension data:\n" << ui;
    EXPECT_TRUE (ui.contains ("\tlv2:optionalFeature\n\t\tui:resize ,\n\t\topts:options ;\n"))
        << "the UI's optional features:\n"
        << ui;
    EXPECT_FALSE (ui.contains ("noUserResize")) << ui;

    EXPECT_EQ (read ("manifest.ttl"), wrapperManifest (0)) << "the lone program's preset is still listed";

    // The second run meets lines that are already mended and must take them neither for an error
    // nor for something to mend again.
    const auto mended = std::make_tuple (dsp, ui, read ("manifest.ttl"));
    ASSERT_EQ (mendLv2Description (bundle), juce::String());
    EXPECT_TRUE (std::make_tuple (read ("dsp.ttl"), read ("ui.ttl"), read ("manifest.ttl")) == mended)
        << "a second run without a new link changed what the first mended";
}

TEST_F (Lv2Description, ProgramsToChooseBetweenStayPresets)
{
    writeWrapperBundle (2);
    ASSERT_EQ (mendLv2Description (bundle), juce::String());
    EXPECT_EQ (read ("manifest.ttl"), wrapperManifest (2));
}

// Each line the build mends, gone from what the wrapper wrote: the build fails,
// naming it, and leaves that file as the wrapper wrote it.
TEST_F (Lv2Description, ADescriptionTheWrapperNoLongerWritesAsExpectedFailsTheBuild)
{
    // The text to take out of the file, and the words by which the error must name it.
    struct Case
    {
        const char* file;
        const char* wrapperLine;
        const char* named;
    };

    // The last case spans two lines because opts:interface alone would also match the extension
    // data; followed by opts:options it matches only the optional features.
    const Case cases[] = {
        { "dsp.ttl", "\ta lv2:Plugin ;\n", "the plug-in class" },
        { "dsp.ttl", "\t\ta foaf:Person ;\n", "the maker, an organisation" },
        { "dsp.ttl", "\t\tfoaf:mbox <", "the maker's address" },
        { "ui.ttl", "\t\tui:noUserResize ,\n", "the UI's extension data" },
        { "ui.ttl", "\t\topts:interface ,\n\t\topts:options", "the UI's optional features" },
    };

    for (const auto& test : cases)
    {
        writeWrapperBundle (1);
        // Guards the table itself: if its text drifted from what the builders write, nothing would
        // be replaced and the case would test an intact bundle.
        const auto changed = read (test.file).replace (test.wrapperLine, "\t");
        ASSERT_NE (changed, read (test.file)) << test.named << ": the case changes nothing";
        write (test.file, changed);

        const auto error = mendLv2Description (bundle);
        EXPECT_TRUE (error.contains (test.file) && error.contains (test.named))
            << test.named << ": the error was \"" << error << "\"";
        EXPECT_EQ (read (test.file), changed) << test.named << ": the file was rewritten all the same";
    }
}

TEST_F (Lv2Description, ABundleWithoutTheWrappersFilesFailsTheBuild)
{
    for (const auto* missing : { "dsp.ttl", "ui.ttl", "manifest.ttl" })
    {
        // Brings back the file deleted in the round before, so exactly one is missing each time.
        writeWrapperBundle (1);
        bundle.getChildFile (missing).deleteFile();
        EXPECT_TRUE (mendLv2Description (bundle).contains (missing)) << "without " << missing;
    }
}
} // namespace
