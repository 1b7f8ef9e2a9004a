/*
 * Feeds UnfedSecondInput a table of block sequences and checks both channels sample by sample.
 * Each case gets a fresh object, and what that object remembers from earlier blocks is what the
 * later ones probe, so the order of blocks within a case matters. The first channel must come
 * through untouched, while the second must hold either the first channel's samples or exactly what
 * was put in. Processing must also allocate nothing.
 */
#include "AllocationCounter.h"
#include "UnfedSecondInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 64;

// One block: the second channel at this scale of the first, after forget()
// when asked; and whether the second should then carry the first.
struct Block
{
    float secondScale;
    bool forgetFirst;
    bool secondCarriesTheFirst;
};

struct Case
{
    const char* name;
    bool applies;
    // The buffer has two channels whatever this says; with 1, the second must be left as it was.
    int numInputs;
    std::vector<Block> blocks;
};

TEST (UnfedSecondInput, TakesASecondChannelThatNeverCarriedASignalForTheFirstWhereItApplies)
{
    const Case cases[] = {
        { "a second channel of nothing but zeros", true, 2, { { 0.0f, false, true }, { 0.0f, false, true } } },
        { "a fed second channel, which stays its own when it falls silent",
          true,
          2,
          { { -0.5f, false, false }, { 0.0f, false, false }, { 0.0f, false, false } } },
        { "a second channel that starts to carry a signal late",
          true,
          2,
          { { 0.0f, false, true }, { 0.25f, false, false } } },
        { "after forget()", true, 2, { { 0.5f, false, false }, { 0.0f, true, true }, { 0.5f, false, false } } },
        { "outside the LV2 wrapper", false, 2, { { 0.0f, false, false } } },
        { "a mono input", true, 1, { { 0.0f, false, false } } },
    };

    for (const auto& test : cases)
    {
        UnfedSecondInput unfed { test.applies };
        juce::AudioBuffer<float> buffer (2, blockSize);
        int index = 0;

        for (const auto& block : test.blocks)
        {
            for (int n = 0; n < blockSize; ++n)
            {
                // The phase runs on across blocks: sample 0 of block 1 is sample 64 of the sine.
                const auto first = 0.5f * std::sin (0.1f * (float) (n + index * blockSize));
                buffer.setSample (0, n, first);
                buffer.setSample (1, n, block.secondScale * first);
            }
            if (block.forgetFirst)
                unfed.forget();

            // Counting brackets process() alone, which keeps the test's own buffers and messages
            // out of the count.
            fretlark::test::startCountingAllocations();
            unfed.process (buffer, test.numInputs);
            EXPECT_EQ (fretlark::test::stopCountingAllocations(), 0)
                << test.name << ", block " << index << ": allocated";

            for (int n = 0; n < blockSize; ++n)
            {
                // The same expression as in the filling loop gives the same float, so exact
                // comparison holds.
                const auto first = 0.5f * std::sin (0.1f * (float) (n + index * blockSize));
                ASSERT_EQ (buffer.getSample (0, n), first) << test.name << ", block " << index << ": the first changed";
                const auto second = block.secondCarriesTheFirst ? first : block.secondScale * first;
                ASSERT_EQ (buffer.getSample (1, n), second)
                    << test.name << ", block " << index << ", sample " << n
                    << (block.secondCarriesTheFirst ? ": the second does not carry the first"
                                                    : ": the second is not its own");
            }
            ++index;
        }
    }
}
} // namespace
