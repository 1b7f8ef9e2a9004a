#pragma once

namespace quillon
{

// The tracker's difference function: for every lag from 1 to longestLag,
// differences[lag] = the sum over j < windowSize of (w(j) - w(j + lag))²,
// where samples holds w(0), w(1), ... newest first, at least
// windowSize + longestLag of them. Each difference is taken in float and the
// squares are summed in double.
using DifferenceFunction = void (*) (const float* samples, int longestLag, double* differences);

// Decomposes each sum into the two windows' energies less twice their cross
// product, worked out in double from exact products, and sums the squared
// differences directly where little would be left after the subtraction.
// Agrees with the direct sums to within float rounding.
void fastDifferenceFunction (const float* samples, int longestLag, double* differences);

} // namespace quillon
