// The drawing surface of a bitmap, with the classic raster rules that the pictures rely on:
// - LineTo draws from the pen position towards the end point in that direction, the start pixel
//   drawn and the end pixel not, and the end point becomes the pen position; its pixels step along
//   the longer axis (x for diagonals), one per step, and a pixel exactly halfway between two rows
//   (or columns) goes to the one nearer the end point;
// - a pen of width w > 1 covers w rows (or columns, for steep lines) from the path downwards (or to
//   the right) and includes both end points: a 2-pixel horizontal line at y covers rows y and y+1;
// - Ellipse fits its box with the right and bottom edges outside: the pixels whose centres lie in
//   the inscribed ellipse, those with a neighbour outside it (left, right, above or below) in the
//   pen's colour whatever its width, the others in the brush's when it is solid. A box one pixel
//   high is one row in the pen's colour; an empty box draws nothing;
// - FillRect fills [Left, Right) x [Top, Bottom) with a solid brush;
// - everything is clipped to the bitmap.
#pragma once

#include "platform/raster/Colors.h"

#include <functional>

namespace platform {

class Scanlines;
class TBitmap;

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

struct TPoint {
    int X = 0;
    int Y = 0;
};

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
};

enum class TBrushStyle { bsSolid, bsClear };

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
};

class TCanvas {
public:
    explicit TCanvas(TBitmap& target) : fTarget(target) {}

    TPen Pen;
    TBrush Brush;
    TPoint PenPos;
    // Called after every drawing operation, so a canvas shown on screen can refresh.
    std::function<void()> OnChange;

    TRect ClipRect() const;
    void FillRect(const TRect& rect);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Ellipse(int x1, int y1, int x2, int y2);
    // Copies the whole of source with its top-left corner at (x, y).
    void Draw(int x, int y, const TBitmap& source);

private:
    Scanlines Pixels();
    void Changed();

    TBitmap& fTarget;
};

} // namespace platform
