#include "platform/raster/EllipseSpans.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace platform {

namespace {

using Wide = unsigned __int128;

// Sides below this keep every product of a row below 2^62; wider boxes need 128 bits.
constexpr long long kNarrow = 1LL << 15;
// A row this many steps or more from the last one's width starts from an estimate instead.
constexpr long long kSteps = 4;

} // namespace

EllipseSpans::EllipseSpans(const TRect& box)
    : fBox(box), fWidth(0LL + box.Right - box.Left), fHeight(0LL + box.Bottom - box.Top) {}

// Coordinates are doubled so that pixel centres and the box's centre are integers: a pixel (x, y)
// sits at X = 2x + 1 - (Left + Right), Y = 2y + 1 - (Top + Bottom) from the centre, the doubled
// semi-axes are the box's width w and height h, and the pixel is inside when
// X^2 h^2 + Y^2 w^2 <= w^2 h^2. HalfWidth gives the largest X >= 0 with X^2 h^2 <= w^2 (h^2 - y^2)
// for the row at |Y| = y < h, which is at most w.
template <class Int> long long EllipseSpans::HalfWidth(long long y) const {
    const Int w = fWidth, h = fHeight, Y = y;
    const Int bound = w * w * ((h - Y) * (h + Y));
    const auto fits = [&](Int x) { return x * h * (x * h) <= bound; };
    // Steps from x to the largest X that fits, giving up after the given number of steps.
    const auto settle = [&](Int& x, long long steps) {
        for (; steps > 0; --steps) {
            if (!fits(x))
                --x; // 0 always fits
            else if (x < w && fits(x + 1))
                ++x;
            else
                return true;
        }
        return false;
    };
    Int x = fLastHalfWidth;
    if (fLastHalfWidth < 0 || !settle(x, kSteps)) {
        const double estimate = double(fWidth) * std::sqrt(double(h - Y) * double(h + Y)) / fHeight;
        x = static_cast<Int>(std::clamp(std::floor(estimate), 0.0, double(fWidth)));
        settle(x, std::numeric_limits<long long>::max());
    }
    return static_cast<long long>(x);
}

TSpan EllipseSpans::Row(int y) {
    if (fWidth <= 0 || fHeight <= 0 || y < fBox.Top || y >= fBox.Bottom)
        return {};
    const long long Y = std::llabs(2LL * y + 1 - fBox.Top - fBox.Bottom);
    fLastHalfWidth =
        fWidth < kNarrow && fHeight < kNarrow ? HalfWidth<std::uint64_t>(Y) : HalfWidth<Wide>(Y);
    // X has the parity of w + 1, since 2x + 1 - (Left + Right) does.
    long long X = fLastHalfWidth;
    if ((X - fWidth - 1) % 2 != 0)
        --X;
    if (X < 0)
        return {};
    const long long sum = 0LL + fBox.Left + fBox.Right - 1;
    return {static_cast<int>((sum - X) / 2), static_cast<int>((sum + X) / 2 + 1)};
}

} // namespace platform
