#include "EllipseSpans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

using Wide = unsigned __int128;

// The largest r with r * r <= n.
std::uint64_t isqrt(std::uint64_t n) {
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    while (Wide(r) * r > n)
        --r;
    while (Wide(r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

} // namespace

// Coordinates are doubled so that pixel centres and the box's centre are integers: a pixel (x, y)
// sits at X = 2x + 1 - (Left + Right), Y = 2y + 1 - (Top + Bottom) from the centre, the doubled
// semi-axes are the box's width w and height h, and the pixel is inside when
// X^2 h^2 + Y^2 w^2 <= w^2 h^2. The products need 128 bits once a side passes 55000 pixels.
TSpan EllipseSpans::Row(int y) const {
    const long long w = 0LL + fBox.Right - fBox.Left, h = 0LL + fBox.Bottom - fBox.Top;
    if (w <= 0 || h <= 0 || y < fBox.Top || y >= fBox.Bottom)
        return {};
    const long long Y = 2LL * y + 1 - fBox.Top - fBox.Bottom;
    const Wide hh = Wide(h) * h;
    const Wide yy = Wide(std::llabs(Y)) * std::llabs(Y);
    const Wide limit = Wide(w) * w * (hh - yy) / hh;
    auto X = static_cast<long long>(isqrt(static_cast<std::uint64_t>(limit)));
    // X has the parity of w + 1, since 2x + 1 - (Left + Right) does.
    if ((X - w - 1) % 2 != 0)
        --X;
    if (X < 0)
        return {};
    const long long sum = 0LL + fBox.Left + fBox.Right - 1;
    return {static_cast<int>((sum - X) / 2), static_cast<int>((sum + X) / 2 + 1)};
}

TSpan EllipseSpans::Interior(const TSpan& row, const TSpan& above, const TSpan& below) {
    return {std::max({row.Left + 1, above.Left, below.Left}),
            std::min({row.Right - 1, above.Right, below.Right})};
}

} // namespace platform
