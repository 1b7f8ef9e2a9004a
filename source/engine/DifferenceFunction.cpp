#include "fretlark/engine/DifferenceFunction.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    #define QUILLON_X86 1
    #include <immintrin.h>
#else
    #define QUILLON_X86 0
#endif

namespace quillon
{

namespace
{
    constexpr int windowSize = FastDifferenceFunction::windowSize;
    constexpr int hopSize = FastDifferenceFunction::hopSize;
    constexpr int hopsInWindow = FastDifferenceFunction::hopsInWindow;
    constexpr int lagGroup = FastDifferenceFunction::lagGroup;
    constexpr int lagLimit = FastDifferenceFunction::lagLimit;
    constexpr int samplesNeeded = FastDifferenceFunction::samplesNeeded;

    // The oldest hop in the window lends it only its newest samples.
    constexpr int samplesOfOldestHop = windowSize - (hopsInWindow - 1) * hopSize;
    static_assert (samplesOfOldestHop > 0 && samplesOfOldestHop < hopSize);
    static_assert (lagLimit % lagGroup == 0);

    // Where the difference is below this share of the two energies, the
    // rounding of the cross product could show in float, so the squared
    // differences are summed directly there. That happens only near lags
    // where a window repeats almost exactly, a few lags per analysis at most.
    constexpr double cancellationLimit = 1.0 / 16384.0;

    // Eight independent partial sums keep the double additions out of one long
    // dependency chain; the result differs from a single running sum only by
    // double rounding.
    double directDifference (const float* newer, const float* older)
    {
        constexpr int partialSums = 8;
        double partial[partialSums] {};

        for (int j = 0; j < windowSize; j += partialSums)
            for (int k = 0; k < partialSums; ++k)
            {
                const float difference = newer[j + k] - older[j + k];
                partial[k] += (double) (difference * difference);
            }

        return ((partial[0] + partial[1]) + (partial[2] + partial[3]))
             + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
    }

    // For one hop, whose newest sample is x[0]: whole[lag] = the sum over its
    // 48 samples of x(i) x(i + lag), third[lag] the same over its newest 16,
    // for every lag from 1 to lags (a whole number of groups). A product of
    // two floats is exact in double, so only the additions round, and each
    // lag's sum is taken in the order of i.
    void hopProducts (const double* x, int lags, double* whole, double* third)
    {
        for (int first = 1; first <= lags; first += lagGroup)
        {
            double sums[lagGroup] {};

            for (int i = 0; i < hopSize; ++i)
            {
                if (i == samplesOfOldestHop)
                    for (int k = 0; k < lagGroup; ++k)
                        third[first + k] = sums[k];

                for (int k = 0; k < lagGroup; ++k)
                    sums[k] += x[i] * x[i + first + k];
            }

            for (int k = 0; k < lagGroup; ++k)
                whole[first + k] = sums[k];
        }
    }

#if QUILLON_X86
    // The same sums in the same order, written out for AVX2: fusing an exact
    // product with its addition rounds just as the separate addition does.
    __attribute__ ((target ("avx2,fma"))) void hopProductsAvx2 (const double* x, int lags, double* whole, double* third)
    {
        constexpr int vectors = lagGroup / 4;

        for (int first = 1; first <= lags; first += lagGroup)
        {
            __m256d sums[vectors];

            for (auto& sum : sums)
                sum = _mm256_setzero_pd();

            for (int i = 0; i < hopSize; ++i)
            {
                if (i == samplesOfOldestHop)
                    for (int v = 0; v < vectors; ++v)
                        _mm256_storeu_pd (third + first + 4 * v, sums[v]);

                const __m256d sample = _mm256_broadcast_sd (x + i);
                const double* older = x + i + first;

                for (int v = 0; v < vectors; ++v)
                    sums[v] = _mm256_fmadd_pd (sample, _mm256_loadu_pd (older + 4 * v), sums[v]);
            }

            for (int v = 0; v < vectors; ++v)
                _mm256_storeu_pd (whole + first + 4 * v, sums[v]);
        }
    }
#endif

    constexpr double normalisationFloor = 1.0e-20;

    void normaliseLags (const double* differences, const double* runningSums, int firstLag, int longestLag, float* normalised)
    {
        for (int lag = firstLag; lag <= longestLag; ++lag)
            normalised[lag] = runningSums[lag] > normalisationFloor ? (float) (differences[lag] * lag / runningSums[lag])
                                                                    : 1.0f;
    }

    void normaliseRunningSums (const double* differences, const double* runningSums, int longestLag, float* normalised)
    {
        normaliseLags (differences, runningSums, 1, longestLag, normalised);
    }

#if QUILLON_X86
    // The same arithmetic four lags at a time: each step is one correctly
    // rounded operation, so the results are the same.
    __attribute__ ((target ("avx2"))) void normaliseRunningSumsAvx2 (const double* differences, const double* runningSums, int longestLag, float* normalised)
    {
        const __m256d floor = _mm256_set1_pd (normalisationFloor);
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d step = _mm256_set1_pd (4.0);
        __m256d lags = _mm256_setr_pd (1.0, 2.0, 3.0, 4.0);
        int lag = 1;

        for (; lag + 3 <= longestLag; lag += 4)
        {
            const __m256d sums = _mm256_loadu_pd (runningSums + lag);
            const __m256d quotients = _mm256_div_pd (_mm256_mul_pd (_mm256_loadu_pd (differences + lag), lags), sums);
            const __m256d aboveFloor = _mm256_cmp_pd (sums, floor, _CMP_GT_OQ);
            _mm_storeu_ps (normalised + lag, _mm256_cvtpd_ps (_mm256_blendv_pd (one, quotients, aboveFloor)));
            lags = _mm256_add_pd (lags, step);
        }

        normaliseLags (differences, runningSums, lag, longestLag, normalised);
    }
#endif

    double windowEnergy (const double* x)
    {
        constexpr int lanes = 4;
        double sums[lanes] {};

        for (int j = 0; j < windowSize; j += lanes)
            for (int l = 0; l < lanes; ++l)
                sums[l] += x[j + l] * x[j + l];

        return (sums[0] + sums[1]) + (sums[2] + sums[3]);
    }

    using HopKernel = void (*) (const double* x, int lags, double* whole, double* third);
    using Normalisation = void (*) (const double* differences, const double* runningSums, int longestLag, float* normalised);

    const bool processorHasVectorLoops = []
    {
#if QUILLON_X86
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
        return false;
#endif
    }();

    // Chosen when the program loads, without the loader's indirect functions,
    // which sanitizers and some hosts do not take well.
#if QUILLON_X86
    HopKernel hopProductsInUse = processorHasVectorLoops ? hopProductsAvx2 : hopProducts;
    Normalisation normaliseInUse = processorHasVectorLoops ? normaliseRunningSumsAvx2 : normaliseRunningSums;
#else
    HopKernel hopProductsInUse = hopProducts;
    Normalisation normaliseInUse = normaliseRunningSums;
#endif
}

bool useVectorLoops (bool use)
{
    const bool vector = use && processorHasVectorLoops;
#if QUILLON_X86
    hopProductsInUse = vector ? hopProductsAvx2 : hopProducts;
    normaliseInUse = vector ? normaliseRunningSumsAvx2 : normaliseRunningSums;
#endif
    return vector;
}

void normaliseDifferences (const double* differences, int longestLag, float* normalised)
{
    // The running sums first, so that the divisions after them are free to
    // run side by side.
    double runningSums[lagLimit + 1];
    double runningSum = 0.0;

    for (int lag = 1; lag <= longestLag; ++lag)
    {
        runningSum += differences[lag];
        runningSums[lag] = runningSum;
    }

    normalised[0] = 1.0f;
    normaliseInUse (differences, runningSums, longestLag, normalised);
}

void FastDifferenceFunction::reset()
{
    for (auto& products : hops)
    {
        products.hop = -1;
        products.lags = 0;
    }
}

void FastDifferenceFunction::compute (const float* samples, long long hop, int longestLag, double* differences)
{
    alignas (32) double x[samplesNeeded];

    for (int i = 0; i < samplesNeeded; ++i)
        x[i] = (double) samples[i];

    // Each hop of the window, worked out where it is new or has fewer lags
    // than this analysis needs.
    const int lags = (longestLag + lagGroup - 1) / lagGroup * lagGroup;
    const HopProducts* window[hopsInWindow];

    for (int age = 0; age < hopsInWindow; ++age)
    {
        const long long number = hop - age;
        auto& products = hops[(int) (((number % hopsInWindow) + hopsInWindow) % hopsInWindow)];

        if (products.hop != number || products.lags < lags)
        {
            hopProductsInUse (x + age * hopSize, lags, products.whole, products.newestThird);
            products.hop = number;
            products.lags = lags;
        }

        window[age] = &products;
    }

    // The lagged window's energy slides along with the lag; the rounding of
    // these few hundred steps stays far below what the cancellation limit
    // lets through.
    const double newerEnergy = windowEnergy (x);
    double olderEnergy = newerEnergy;

    for (int lag = 1; lag <= longestLag; ++lag)
    {
        const double crossProduct = window[0]->whole[lag] + window[1]->whole[lag] + window[2]->whole[lag]
                                  + window[3]->whole[lag] + window[4]->whole[lag] + window[5]->newestThird[lag];

        const double entering = x[lag + windowSize - 1];
        const double leaving = x[lag - 1];
        olderEnergy += entering * entering - leaving * leaving;

        const double energies = newerEnergy + olderEnergy;
        const double difference = energies - 2.0 * crossProduct;
        differences[lag] = difference > cancellationLimit * energies ? difference
                                                                     : directDifference (samples, samples + lag);
    }
}

} // namespace quillon
