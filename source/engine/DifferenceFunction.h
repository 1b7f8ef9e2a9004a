#pragma once

namespace quillon
{

// The tracker's difference function: for every lag from 1 to longestLag,
// differences[lag] = the sum over j < 256 (the window) of (w(j) - w(j + lag))²,
// where samples holds w(0), w(1), ... newest first, at least 256 + longestLag
// of them. Each difference is taken in float and the squares are summed in
// double.
using DifferenceFunction = void (*) (const float* samples, int longestLag, double* differences);

// The inner loops are built twice on x86, portably and for AVX2, and the AVX2
// build is used where the processor has it. Both give the same results. Tests
// switch to the portable build to show it; returns whether the AVX2 build is
// now in use.
bool useVectorLoops (bool use);

// The cumulative-mean normalisation: normalised[0] = 1, and for every lag from
// 1 to longestLag, with R the running sum of differences[1..lag],
// normalised[lag] = differences[lag] × lag / R as float where R > 1e-20 and
// 1 elsewhere.
void normaliseDifferences (const double* differences, int longestLag, float* normalised);

// The tracker's own, faster way to the same values. Each sum is split into
// the two windows' energies less twice their cross product, worked out in
// double from exact float products; where little would be left after the
// subtraction, the squared differences are summed directly. The window is
// five whole hops of 48 samples and the newest third of a sixth, and the
// cross products of each hop with every lag are kept, so an analysis works
// out only the hop that is new since the last one (for the lags it needs, in
// whole groups of 32). Agrees with the direct sums to within float rounding.
class FastDifferenceFunction
{
public:
    static constexpr int windowSize = 256;
    static constexpr int hopSize = 48;
    static constexpr int hopsInWindow = 6;
    static constexpr int lagGroup = 32;
    static constexpr int lagLimit = 416; // the tracker's 400 longest lags, in whole groups
    static constexpr int samplesNeeded = hopsInWindow * hopSize + lagLimit;

    // Forgets every hop: the history has started again.
    void reset();

    // samples holds the newest samplesNeeded decimated samples, newest first
    // (0 where older than the history); hop counts the analyses attempted
    // since the reset, this one included.
    void compute (const float* samples, long long hop, int longestLag, double* differences);

private:
    // The cross products of one hop's 48 samples with every lag up to lags,
    // and of its newest 16 alone, which are the window's oldest when the hop
    // is the sixth newest.
    struct HopProducts
    {
        long long hop = -1;
        int lags = 0;
        double whole[lagLimit + 1];
        double newestThird[lagLimit + 1];
    };

    HopProducts hops[hopsInWindow];
};

} // namespace quillon
