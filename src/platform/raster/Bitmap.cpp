/*
 * Holds the pixel buffer and its two sides, replacing the buffer on a change of size and
 * converting colours on each single-pixel access.
 */
#include "platform/raster/Bitmap.h"

#include "platform/raster/Scanlines.h"

#include <algorithm>

namespace platform {

TBitmap::TBitmap() : fCanvas(*this) {}

void TBitmap::SetWidth(int width) {
    SetSize(width, fHeight);
}

void TBitmap::SetHeight(int height) {
    SetSize(fWidth, height);
}

void TBitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == fWidth && height == fHeight)
        return;
    QImage resized;
    // With a side at 0 the image stays null but the other side is remembered: from 0 by 0,
    // SetWidth(10) then SetHeight(5) gives 10 by 5.
    if (width > 0 && height > 0) {
        resized = QImage(width, height, QImage::Format_RGB32);
        resized.fill(ToRgb32(clWhite));
        // Must come before fImage is replaced.
        Scanlines(resized).Copy(0, 0, fImage);
    }
    fImage = std::move(resized);
    fWidth = width;
    fHeight = height;
}

TColor TBitmap::Pixel(int x, int y) const {
    if (!Contains(x, y))
        return NoColor;
    return FromRgb32(reinterpret_cast<const QRgb*>(fImage.constScanLine(y))[x]);
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (Contains(x, y))
        reinterpret_cast<QRgb*>(fImage.scanLine(y))[x] = ToRgb32(color);
}

} // namespace platform
