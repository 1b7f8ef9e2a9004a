#include "DifferenceFunction.h"

#include "PitchTracker.h"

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
    constexpr int windowSize = PitchTracker::windowSize;
    constexpr int maxLag = PitchTracker::maxLag;

    // One pass over the window works out the cross products of this many
    // neighbouring lags, each in as many partial sums as a vector has lanes;
    // the loop is then bound by the multiply-adds, not by loads or latency.
    constexpr int lagBlock = 8;
    constexpr int lanes = 4;
    static_assert (windowSize % lanes == 0);

    // Where the difference is below this share of the two energies, the
    // rounding of the cross product could show in float, so the squared
    // differences are summed directly there. That happens only near lags
    // where a window repeats almost exactly, a few lags per analysis at most.
    constexpr double cancellationLimit = 1.0 / 16384.0;

    // Eight independent partial sums keep the double additions out of one long
    // dependency chain and let the compiler vectorise the loop; the result
    // differs from a single running sum only by double rounding.
    constexpr int partialSums = 8;
    static_assert (windowSize % partialSums == 0);

    double directDifference (const float* newer, const float* older)
    {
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

    // products[lag] = the sum over the window of x(j) x(j + lag), for lags 1 up
    // to the end of the block that holds longestLag. A product of two floats is
    // exact in double, so only the additions round: lane l of a lag sums the
    // products at j = l, l + 4, ..., and the lanes are added pairwise.
    void crossProducts (const double* x, int longestLag, double* products)
    {
        for (int first = 1; first <= longestLag; first += lagBlock)
        {
            double sums[lagBlock][lanes] {};

            for (int j = 0; j < windowSize; j += lanes)
                for (int k = 0; k < lagBlock; ++k)
                    for (int l = 0; l < lanes; ++l)
                        sums[k][l] += x[j + l] * x[j + l + first + k];

            for (int k = 0; k < lagBlock; ++k)
                products[first + k] = (sums[k][0] + sums[k][1]) + (sums[k][2] + sums[k][3]);
        }
    }

#if QUILLON_X86
    // The same sums in the same order, written out for AVX2: fusing an exact
    // product with its addition rounds just as the separate addition does.
    __attribute__ ((target ("avx2,fma"))) void crossProductsAvx2 (const double* x, int longestLag, double* products)
    {
        static_assert (lagBlock == 8 && lanes == 4);

        for (int first = 1; first <= longestLag; first += lagBlock)
        {
            const double* older = x + first;
            __m256d sums[lagBlock];

            for (auto& sum : sums)
                sum = _mm256_setzero_pd();

            for (int j = 0; j < windowSize; j += lanes)
            {
                const __m256d newer = _mm256_load_pd (x + j);

                for (int k = 0; k < lagBlock; ++k)
                    sums[k] = _mm256_fmadd_pd (newer, _mm256_loadu_pd (older + j + k), sums[k]);
            }

            // Lanes 0 + 1 and 2 + 3 of four lags at a time, then the two halves.
            for (int k = 0; k < lagBlock; k += 4)
            {
                const __m256d low = _mm256_hadd_pd (sums[k], sums[k + 1]);
                const __m256d high = _mm256_hadd_pd (sums[k + 2], sums[k + 3]);
                const __m256d firstHalves = _mm256_permute2f128_pd (low, high, 0x20);
                const __m256d secondHalves = _mm256_permute2f128_pd (low, high, 0x31);
                _mm256_storeu_pd (products + first + k, _mm256_add_pd (firstHalves, secondHalves));
            }
        }
    }
#endif

    double windowEnergy (const double* x)
    {
        double sums[lanes] {};

        for (int j = 0; j < windowSize; j += lanes)
            for (int l = 0; l < lanes; ++l)
                sums[l] += x[j + l] * x[j + l];

        return (sums[0] + sums[1]) + (sums[2] + sums[3]);
    }

    // The cross products come from the function that the processor can run.
    using CrossProducts = void (*) (const double* x, int longestLag, double* products);

    // This is nearly all of the tracker's cost, so on x86 it is also built for
    // AVX2 and used where the processor has it (see crossProductsAvx2). The
    // choice is made once, when the program loads, without the loader's
    // indirect functions, which sanitizers and some hosts do not take well.
    const CrossProducts crossProductsForThisProcessor = []
    {
#if QUILLON_X86
        __builtin_cpu_init();

        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            return crossProductsAvx2;
#endif
        return crossProducts;
    }();
}

void fastDifferenceFunction (const float* samples, int longestLag, double* differences)
{
    // The last block of lags reads up to lagBlock - 1 samples past the ones in
    // use; they are zero.
    alignas (32) double x[windowSize + maxLag + lagBlock];
    double products[maxLag + lagBlock];
    const int used = windowSize + longestLag;

    for (int i = 0; i < used; ++i)
        x[i] = (double) samples[i];

    for (int i = used; i < used + lagBlock; ++i)
        x[i] = 0.0;

    crossProductsForThisProcessor (x, longestLag, products);

    // The lagged window's energy slides along with the lag.
    const double newerEnergy = windowEnergy (x);
    double olderEnergy = newerEnergy;

    for (int lag = 1; lag <= longestLag; ++lag)
    {
        const double entering = x[lag + windowSize - 1];
        const double leaving = x[lag - 1];
        olderEnergy += entering * entering - leaving * leaving;

        const double energies = newerEnergy + olderEnergy;
        const double difference = energies - 2.0 * products[lag];
        differences[lag] = difference > cancellationLimit * energies ? difference
                                                                     : directDifference (samples, samples + lag);
    }
}

} // namespace quillon
