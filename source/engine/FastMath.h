#pragma once

// Cheaper exp2, tanh and tan for the synth voice's per-sample path, accurate far
// beyond what an audio sample can show. Their bounds are checked against the
// library's functions in double precision by the tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quillon
{

// 2^x within 2e-7 of the exact value, relative, for x in -125..126, which
// it must be in. Needs the default rounding (to nearest).
inline float exp2InRange (float x)
{
    // Adding 1.5 x 2^23 leaves no bits for a fraction, so the float adder
    // itself rounds x to the nearest integer k, which then sits in the low
    // bits of the sum.
    constexpr float shift = 12582912.0f;
    const float shifted = x + shift;
    const float f = x - (shifted - shift); // -0.5..0.5

    // 2^f by a degree-6 polynomial through the Chebyshev nodes of -0.5..0.5
    // (2.6e-9 from 2^f before float rounding), in Estrin's order, which
    // leaves fewer operations waiting on each other than Horner's.
    const float f2 = f * f;
    const float f4 = f2 * f2;
    const float p = (1.0f + f * 6.931472067e-01f) + f2 * (2.402265092e-01f + f * 5.550327227e-02f)
                    + f4 * ((9.618056679e-03f + f * 1.340042818e-03f) + f2 * 1.546144470e-04f);

    uint32_t shiftedBits, bits;
    std::memcpy (&shiftedBits, &shifted, sizeof (shifted));
    std::memcpy (&bits, &p, sizeof (p));

    // 2^f lies in 0.7..1.42; adding k to its exponent multiplies it by 2^k.
    const uint32_t k = shiftedBits - 0x4b400000u;
    bits += k << 23;

    float result;
    std::memcpy (&result, &bits, sizeof (bits));
    return result;
}

// The same for any x but NaN, limited to -125..126 first, so the result is
// always a normal float.
inline float fastExp2 (float x) { return exp2InRange (std::clamp (x, -125.0f, 126.0f)); }

// tanh (x) within 1.5e-7 of the exact value, absolute, for every x but NaN:
// -(e - 1) / (e + 1) with e = exp (-2 |x|), signed like x. Below 1, where e
// lies for every x, floats are twice as fine as above it. |x| is limited to
// 9, beyond which tanh is 1 to within 3.1e-8.
inline float fastTanh (float x)
{
    constexpr float minusTwoOverLn2 = -2.885390082f;
    const float e = exp2InRange (std::min (std::abs (x), 9.0f) * minusTwoOverLn2);
    const float magnitude = (1.0f - e) / (1.0f + e);
    return std::copysign (magnitude, x);
}

// tan (x) within 4e-10 of the exact value, relative, for x in 0..0.4 pi (the
// filter's whole range): the [7/6] Pade approximant.
inline double fastTan (double x)
{
    const double x2 = x * x;
    return x * (135135.0 + x2 * (-17325.0 + x2 * (378.0 - x2)))
           / (135135.0 + x2 * (-62370.0 + x2 * (3150.0 - 28.0 * x2)));
}

} // namespace quillon
