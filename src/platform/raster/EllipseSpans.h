// The pixels of an ellipse inscribed in a box [Left, Right) x [Top, Bottom), one row at a time.
// A pixel is inside when its centre lies inside or on the ellipse, so a box one pixel high is one
// full row and a box one pixel wide one full column. Each row is worked out exactly in integers,
// so a box far larger than any bitmap costs only the rows that are asked for; a row asked for next
// to the one before starts from that one's width and costs a few multiplications.
#pragma once

#include "platform/raster/Canvas.h"

#include <algorithm>

namespace platform {

// Columns [Left, Right) of one row; empty when Left >= Right.
struct TSpan {
    int Left = 0;
    int Right = 0;
    bool Empty() const { return Left >= Right; }
};

class EllipseSpans {
public:
    // box must be normalised (Left <= Right, Top <= Bottom).
    explicit EllipseSpans(const TRect& box);

    // The inside pixels of row y; empty outside the box.
    TSpan Row(int y);
    // The part of row y whose pixels have all four neighbours inside: what a brush fills. The rest
    // of Row(y) is the outline. Needs the rows above and below, since the ellipse is convex.
    static TSpan Interior(const TSpan& row, const TSpan& above, const TSpan& below) {
        return {std::max({row.Left + 1, above.Left, below.Left}),
                std::min({row.Right - 1, above.Right, below.Right})};
    }

private:
    template <class Int> long long HalfWidth(long long y) const;

    TRect fBox;
    long long fWidth;
    long long fHeight;
    long long fLastHalfWidth = -1; // of the last row asked for inside the box
};

} // namespace platform
