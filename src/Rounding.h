// Wherever a real becomes an integer the system takes the nearest integer, halves going to the even
// neighbour (0.5 -> 0, 1.5 -> 2, 2.5 -> 2): the default IEEE rounding mode, which nearbyint uses.
#pragma once

#include <cmath>

inline int Round(double value) {
    return static_cast<int>(std::nearbyint(value));
}
