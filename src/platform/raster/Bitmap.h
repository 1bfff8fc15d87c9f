// platform/raster, drawing. Bitmap: the surface; Canvas: drawing on it, pixel-exact; Colors: the
// system's colour values; EllipseSpans, Scanlines: the canvas's inner loops.
//
// An off-screen bitmap: a 32-bit pixel buffer whose width and height can be set, with a canvas.
// Pixels read back as the system's colours (see Colors.h). Resizing keeps the overlapping pixels
// and makes new ones white; a new bitmap is 0 by 0. Image() is the buffer as a QImage
// (Format_RGB32) for showing it on screen; it is a null image while either side is 0, so the sides
// are kept apart from it. Its pixels may be written through Image(), its size set only by SetSize:
// the canvas relies on Width() and Height().
#pragma once

#include "platform/raster/Canvas.h"
#include "platform/raster/Colors.h"

#include <QImage>

namespace platform {

class TBitmap {
public:
    TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);

    TCanvas& Canvas() { return fCanvas; }

    // Outside the bitmap Pixel reads as NoColor and SetPixel does nothing.
    static constexpr TColor NoColor = 0xFFFFFFFF;
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);
    const QImage& Image() const { return fImage; }
    QImage& Image() { return fImage; }

private:
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < fWidth && y < fHeight; }

    int fWidth = 0;
    int fHeight = 0;
    QImage fImage;
    TCanvas fCanvas;
};

} // namespace platform
