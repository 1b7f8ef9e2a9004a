#pragma once

namespace fretlark::render
{
// The sample rates the plug-in supports, for input files and --rate alike.
constexpr int lowestSampleRate = 8000;
constexpr int highestSampleRate = 384000;
} // namespace fretlark::render
