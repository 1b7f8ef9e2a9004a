/*
 * Compares the parameter page the renderer prints, byte for byte, with the committed copy, whose
 * path comes from a macro.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

namespace fretlark::render::test
{
TEST (ParameterReference, TheCommittedPageIsWhatTheToolWritesFromTheParameterTable)
{
    ScratchFolder scratch;
    const auto run = runRenderer (scratch.folder, { "--parameters", "--markdown" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto committed = juce::File (FRETLARK_PARAMETER_REFERENCE).loadFileAsString().toStdString();
    EXPECT_EQ (run.out, committed) << "docs/parameters.md is out of date; rewrite it with "
                                      "fretlark-render --parameters --markdown > docs/parameters.md";
    // These two checks look at the content itself, which equality alone would not: page and tool
    // could lose the same row together.
    EXPECT_NE (run.out.find ("| `ccPanic` |"), std::string::npos) << "every parameter should have its row";
    EXPECT_NE (run.out.find ("-1: no controller assigned"), std::string::npos)
        << "the page should say what -1 means for the learned controllers";
}
} // namespace fretlark::render::test
