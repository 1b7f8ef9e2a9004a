#include "DifferenceFunction.h"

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
    constexpr int newestThird = windowSize - (hopsInWindow - 1) * hopSize;
    static_assert (newestThird > 0 && newestThird < hopSize);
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
    // 48 samples of x(i) x(i + lag), newestThird[lag] the same over its newest
    // 16, for every lag from 1 to lags (a whole number of groups). A product of
    // two floats is exact in double, so only the additions round, and each
    // lag's sum is taken in the order of i.
    void hopProducts (const double* x, int lags, double* whole, double* third)
    {
        for (int first = 1; first <= lags; first += lagGroup)
        {
            double sums[lagGroup] {};

            for (int i = 0; i < hopSize; ++i)
            {
                if (i == newestThird)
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
                if (i == newestThird)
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

    // The hop products are nearly all of the tracker's cost, so on x86 they
    // are also built for AVX2 and worked out so where the processor has it.
    // The choice is made once, when the program loads, without the loader's
    // indirect functions, which sanitizers and some hosts do not take well.
    using HopKernel = void (*) (const double* x, int lags, double* whole, double* third);

    const HopKernel hopProductsForThisProcessor = []
    {
#if QUILLON_X86
        __builtin_cpu_init();

        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            return hopProductsAvx2;
#endif
        return hopProducts;
    }();

    double windowEnergy (const double* x)
    {
        constexpr int lanes = 4;
        double sums[lanes] {};

        for (int j = 0; j < windowSize; j += lanes)
            for (int l = 0; l < lanes; ++l)
                sums[l] += x[j + l] * x[j + l];

        return (sums[0] + sums[1]) + (sums[2] + sums[3]);
    }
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
            hopProductsForThisProcessor (x + age * hopSize, lags, products.whole, products.newestThird);
            products.hop = number;
            products.lags = lags;
        }

        window[age] = &products;
    }

    // The lagged window's energy slides along with the lag.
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
