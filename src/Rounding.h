// Wherever a real becomes an integer the system takes the nearest integer, halves going to the even
// neighbour (0.5 -> 0, 1.5 -> 2, 2.5 -> 2): the default IEEE rounding mode, which nearbyint uses.
// It is done here without a call into the maths library, which the scopes would make hundreds of
// times a picture: adding 2^52 with the value's sign leaves no bits for a fraction, so the sum is
// rounded in that mode, and taking 2^52 away again is exact. Larger values are whole already.
#pragma once

#include <cmath>

inline int Round(double value) {
    if (!(std::fabs(value) < 0x1p52))
        return static_cast<int>(value);
    const double shift = std::copysign(0x1p52, value);
    return static_cast<int>((value + shift) - shift);
}
