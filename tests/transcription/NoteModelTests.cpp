/*
 * Checks the note network in three ways: the built-in weights load with the expected input count,
 * its outputs match values stored in a fixture file, and a flat list of values is accepted only
 * when it describes a complete network with two outputs.
 */
#include "fretlark/transcription/NoteInputs.h"
#include "fretlark/transcription/NoteModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace fretlark::transcription::test
{
namespace
{
struct Case
{
    std::vector<float> inputs;
    float picked, sounding; // the trained model's log-odds, as training computed them
};

std::vector<Case> fixtureCases()
{
    // The file holds the row count and the input width, then for each row its inputs followed by
    // the two expected outputs.
    std::ifstream in (FRETLARK_NOTE_MODEL_FIXTURE);
    size_t rows = 0, width = 0;
    in >> rows >> width;
    std::vector<Case> cases (rows);
    for (auto& c : cases)
    {
        c.inputs.resize (width);
        for (auto& v : c.inputs)
            in >> v;
        in >> c.picked >> c.sounding;
    }
    // A failed read anywhere drops all the cases, so a cut-off file fails the test instead of
    // comparing zeros. Reaching the end right after the last number is no failure.
    return in ? cases : std::vector<Case>{};
}
} // namespace

TEST (NoteModel, builtInWeightsLoadWithTheInputsTheTranscriptionComputes)
{
    const auto& model = NoteModel::builtIn();
    ASSERT_TRUE (model.valid()) << "the compiled-in weights make no network";
    EXPECT_EQ (model.inputCount(), noteInputCount);
}

TEST (NoteModel, libraryGivesTheTrainedModelsOutputsOnFixedInputs)
{
    const auto cases = fixtureCases();
    ASSERT_FALSE (cases.empty()) << "no cases read from " << FRETLARK_NOTE_MODEL_FIXTURE;
    std::vector<float> scratch;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // The model gets a bare pointer without a length, so the width has to be checked first.
        ASSERT_EQ ((int) cases[i].inputs.size(), noteInputCount);
        const auto odds = NoteModel::builtIn().evaluate (cases[i].inputs.data(), scratch);
        EXPECT_NEAR (odds.picked, cases[i].picked, 1e-4) << "case " << i << ": the pick's log-odds";
        EXPECT_NEAR (odds.sounding, cases[i].sounding, 1e-4) << "case " << i << ": the sounding log-odds";
    }
}

TEST (NoteModel, valuesThatMakeNoNetworkAreRefused)
{
    // One layer from 3 inputs to the two outputs: 6 weights and 2 biases.
    const std::vector<float> whole{ 1, 3, 2, 1, 2, 3, 4, 5, 6, 0.5f, -0.5f };
    const auto model = NoteModel::fromValues (whole.data(), whole.size());
    ASSERT_TRUE (model.valid());
    std::vector<float> scratch;
    const float inputs[]{ 1.0f, 0.0f, -1.0f };
    // Weights are grouped by output: picked is 1 - 3 + 0.5 = -1.5. Grouped by input it would be 1
    // - 5 + 0.5 = -3.5.
    const auto odds = model.evaluate (inputs, scratch);
    EXPECT_FLOAT_EQ (odds.picked, 1.0f - 3.0f + 0.5f);
    EXPECT_FLOAT_EQ (odds.sounding, 4.0f - 6.0f - 0.5f);

    struct Broken
    {
        const char* what;
        std::vector<float> values;
    };
    // The whole list has 11 values: 3 for the shape, 6 weights and 2 biases. The three-output list
    // is complete for its own shape, so only its output count can get it refused.
    const Broken broken[]{
        { "a weight short", { 1, 3, 2, 1, 2, 3, 4, 5, 6, 0.5f } },
        { "a value too many", { 1, 3, 2, 1, 2, 3, 4, 5, 6, 0.5f, -0.5f, 7 } },
        { "three outputs", { 1, 1, 3, 1, 2, 3, 0, 0, 0 } },
        { "no layers", { 0, 2 } },
        { "nothing", {} },
    };
    for (const auto& b : broken)
        EXPECT_FALSE (NoteModel::fromValues (b.values.data(), b.values.size()).valid()) << b.what;
}
} // namespace fretlark::transcription::test
