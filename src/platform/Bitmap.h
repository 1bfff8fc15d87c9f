// An off-screen bitmap: a 32-bit pixel buffer whose width and height can be set, with a canvas.
// Pixels read back as the system's colours (see Colors.h). Resizing keeps the overlapping pixels and
// makes new ones white. Image() is the buffer as a QImage (Format_RGB32) for showing it on screen.
#pragma once

#include "Canvas.h"
#include "Colors.h"

#include <QImage>

namespace platform {

class TBitmap {
public:
    TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return fImage.width(); }
    int Height() const { return fImage.height(); }
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);

    TCanvas& Canvas() { return fCanvas; }

    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);
    const QImage& Image() const { return fImage; }
    QImage& Image() { return fImage; }

private:
    QImage fImage;
    TCanvas fCanvas;
};

} // namespace platform
