#include "platform/raster/Canvas.h"

#include "platform/raster/Bitmap.h"
#include "platform/raster/EllipseSpans.h"
#include "platform/raster/Scanlines.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

// A line's pixels counted along its major axis (x when |dx| >= |dy|, so diagonals too): pixel i
// lies at Major0 + MajorStep * i, and at Minor0 + MinorStep * round(i * Rise / Steps) across.
// A pixel exactly halfway between two goes to the one nearer the end point.
struct LinePath {
    bool XMajor = true;
    long long Major0 = 0;
    long long Minor0 = 0;
    int MajorStep = 1;
    int MinorStep = 1;
    long long Steps = 0;
    long long Rise = 0;
};

int Sign(long long v) {
    return v < 0 ? -1 : 1;
}

LinePath PathBetween(TPoint from, TPoint to) {
    const long long dx = 0LL + to.X - from.X, dy = 0LL + to.Y - from.Y;
    if (std::llabs(dx) >= std::llabs(dy))
        return {true, from.X, from.Y, Sign(dx), Sign(dy), std::llabs(dx), std::llabs(dy)};
    return {false, from.Y, from.X, Sign(dy), Sign(dx), std::llabs(dy), std::llabs(dx)};
}

// The steps first..last (within 0..final) whose major coordinate lies in [0, size): a line far
// outside the bitmap costs nothing, a long one only the pixels over it.
std::pair<long long, long long> stepsInside(const LinePath& path, long long final, int size) {
    const long long lo = path.MajorStep > 0 ? -path.Major0 : path.Major0 - (size - 1);
    const long long hi = path.MajorStep > 0 ? size - 1 - path.Major0 : path.Major0;
    return {std::max(lo, 0LL), std::min(hi, final)};
}

// Draws the path's pixels, each as a run of `across` pixels down or to the right of it. A thin
// line leaves out its end pixel; a wide one keeps it, so both of a wide bar's end columns are lit.
void DrawPath(Scanlines& pixels, const LinePath& path, int across, std::uint32_t rgb) {
    if (path.Steps == 0)
        return;
    const auto cover = [&](long long major, long long minor, long long majorEnd) {
        if (path.XMajor)
            pixels.Fill(major, minor, majorEnd, minor + across, rgb);
        else
            pixels.Fill(minor, major, minor + across, majorEnd, rgb);
    };
    const auto [first, last] = stepsInside(path, across > 1 ? path.Steps : path.Steps - 1,
                                           path.XMajor ? pixels.Width() : pixels.Height());
    if (first > last)
        return;
    const long long from = path.Major0 + path.MajorStep * first;
    const long long to = path.Major0 + path.MajorStep * last;
    if (path.Rise == 0) // horizontal or vertical: one rectangle
        return cover(std::min(from, to), path.Minor0, std::max(from, to) + 1);

    // Bresenham from step `first`: offset = floor((2 i Rise + Steps) / (2 Steps)), kept as
    // quotient and remainder. A line that starts inside the bitmap starts at offset 0; otherwise
    // the start's product is 128-bit, lest ends far apart overflow it.
    const long long twoSteps = 2 * path.Steps;
    long long offset = 0, remainder = path.Steps;
    if (first > 0) {
        const __int128 start = __int128(2 * path.Rise) * first + path.Steps;
        offset = static_cast<long long>(start / twoSteps);
        remainder = static_cast<long long>(start % twoSteps);
    }
    for (long long i = first; i <= last; ++i) {
        const long long major = path.Major0 + path.MajorStep * i;
        cover(major, path.Minor0 + path.MinorStep * offset, major + 1);
        remainder += 2 * path.Rise;
        if (remainder >= twoSteps) {
            remainder -= twoSteps;
            ++offset;
        }
    }
}

// The colours of an ellipse: the outline's, and the inside's when the brush is solid.
struct EllipseInk {
    std::uint32_t Pen = 0;
    std::uint32_t Brush = 0;
    bool Filled = true;
};

// One row of an ellipse: its interior in the brush, the rest in the pen.
void DrawEllipseRow(Scanlines& pixels, int y, TSpan row, TSpan interior, const EllipseInk& ink) {
    if (interior.Empty())
        return pixels.FillRow(y, row.Left, row.Right, ink.Pen);
    pixels.FillRow(y, row.Left, interior.Left, ink.Pen);
    pixels.FillRow(y, interior.Right, row.Right, ink.Pen);
    if (ink.Filled)
        pixels.FillRow(y, interior.Left, interior.Right, ink.Brush);
}

} // namespace

TRect TCanvas::ClipRect() const {
    return {0, 0, fTarget.Width(), fTarget.Height()};
}

void TCanvas::FillRect(const TRect& rect) {
    if (Brush.Style == TBrushStyle::bsSolid)
        Pixels().Fill(rect.Left, rect.Top, rect.Right, rect.Bottom, ToRgb32(Brush.Color));
    Changed();
}

void TCanvas::MoveTo(int x, int y) {
    PenPos = {x, y};
}

void TCanvas::LineTo(int x, int y) {
    Scanlines target = Pixels();
    DrawPath(target, PathBetween(PenPos, {x, y}), std::max(Pen.Width, 1), ToRgb32(Pen.Color));
    PenPos = {x, y};
    Changed();
}

// Only the rows over the bitmap are worked out, so a box far larger than the bitmap is cheap.
void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    const TRect box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    EllipseSpans ellipse(box);
    Scanlines target = Pixels();
    const EllipseInk ink{ToRgb32(Pen.Color), ToRgb32(Brush.Color),
                         Brush.Style == TBrushStyle::bsSolid};
    const int top = std::max(box.Top, 0), bottom = std::min(box.Bottom, target.Height());
    TSpan above = ellipse.Row(top - 1), row = ellipse.Row(top);
    for (int y = top; y < bottom; ++y) {
        const TSpan below = ellipse.Row(y + 1);
        DrawEllipseRow(target, y, row, EllipseSpans::Interior(row, above, below), ink);
        above = row;
        row = below;
    }
    Changed();
}

void TCanvas::Draw(int x, int y, const TBitmap& source) {
    // A shared copy: should source be this very bitmap, writing detaches it and the copy keeps
    // the pixels as they were.
    const QImage from = source.Image();
    Pixels().Copy(x, y, from);
    Changed();
}

Scanlines TCanvas::Pixels() {
    return Scanlines(fTarget.Image(), fTarget.Width(), fTarget.Height());
}

void TCanvas::Changed() {
    if (OnChange)
        OnChange();
}

} // namespace platform
