#pragma once

#include <algorithm>
#include <cmath>

namespace fretlark
{
// What the tracker hears of the input. The sample loop, the take's capture and
// the renderer's transcription all ask here, so the notes transcribed from a
// take or a file come from the same samples the live tracker followed.
struct TrackedInput
{
    int channelChoice = 0; // the inputChannel choice: left, right or their sum
    float gain = 1.0f; // the input gain

    struct Sample
    {
        float gained; // the chosen input times the gain, as the meter shows it
        float heard; // that limited, and silence for a sample that is no number
    };

    // Sample n of a block whose first numInputs channels are inputs: a lone
    // input is heard on both sides, none as silence.
    Sample at (const float* const* channels, int numInputs, int n) const
    {
        const auto left = numInputs > 0 ? channels[0][n] : 0.0f;
        const auto right = numInputs > 1 ? channels[1][n] : left;
        const auto guitar = chosen (left, right);
        const auto gained = guitar * gain;
        return { gained, std::isfinite (guitar) ? std::clamp (gained, -4.0f, 4.0f) : 0.0f };
    }

private:
    float chosen (float left, float right) const
    {
        switch (channelChoice)
        {
            case 0: return left;
            case 1: return right;
            default: return (left + right) * 0.5f;
        }
    }
};
} // namespace fretlark
