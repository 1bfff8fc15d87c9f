// Direct access to the rows of a Format_RGB32 image for the canvas's inner loops: clipped fills of
// rectangles (a span is a rectangle one pixel high or wide) and clipped copies. Going through
// QImage::setPixel would cost a call and a format check per pixel; these loops write the scanlines
// themselves. A view is taken per drawing operation, so it never outlives a resize of the image.
#pragma once

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cwchar>

namespace platform {

class Scanlines {
public:
    explicit Scanlines(QImage& image)
        : fBits(reinterpret_cast<std::uint32_t*>(image.bits())), fStride(image.bytesPerLine() / 4),
          fWidth(image.width()), fHeight(image.height()) {}

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }

    // Fills [left, right) x [top, bottom), clipped to the image. The coordinates are 64-bit so that
    // lines and boxes far outside the image cannot overflow on the way here.
    void Fill(long long left, long long top, long long right, long long bottom, std::uint32_t rgb) {
        const int x0 = clamp(left, fWidth), x1 = clamp(right, fWidth);
        const int y0 = clamp(top, fHeight), y1 = clamp(bottom, fHeight);
        if (x0 >= x1)
            return;
        for (int y = y0; y < y1; ++y)
            fillRow(row(y) + x0, x1 - x0, rgb);
    }

    // Copies the whole of source (also Format_RGB32) with its top-left corner at (x, y), clipped.
    void Copy(int x, int y, const QImage& source) {
        const int x0 = std::max(x, 0), x1 = std::min<long long>(0LL + x + source.width(), fWidth);
        const int y0 = std::max(y, 0), y1 = std::min<long long>(0LL + y + source.height(), fHeight);
        if (x0 >= x1)
            return;
        for (int ty = y0; ty < y1; ++ty) {
            const auto* from = reinterpret_cast<const std::uint32_t*>(source.constScanLine(ty - y));
            std::copy(from + (x0 - x), from + (x1 - x), row(ty) + x0);
        }
    }

private:
    // wchar_t is 32 bits here, and the C library's wmemset is vectorised, where a plain loop over
    // 32-bit pixels is not at the build's optimisation level: spans are most of a picture's cost.
    static_assert(sizeof(wchar_t) == sizeof(std::uint32_t));
    static void fillRow(std::uint32_t* first, int count, std::uint32_t rgb) {
        std::wmemset(reinterpret_cast<wchar_t*>(first), static_cast<wchar_t>(rgb), count);
    }
    static int clamp(long long v, int size) {
        return static_cast<int>(std::clamp(v, 0LL, 0LL + size));
    }
    std::uint32_t* row(int y) { return fBits + y * fStride; }

    std::uint32_t* fBits;
    qsizetype fStride;
    int fWidth;
    int fHeight;
};

} // namespace platform
