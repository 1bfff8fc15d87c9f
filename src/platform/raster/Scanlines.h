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
    explicit Scanlines(QImage& image) : Scanlines(image, image.width(), image.height()) {}
    // The rows of an RGB32 image lie exactly its width apart, so a caller that knows the sides
    // need not ask the image for them.
    Scanlines(QImage& image, int width, int height)
        : fBits(reinterpret_cast<std::uint32_t*>(image.bits())), fStride(width), fWidth(width),
          fHeight(height) {}

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }

    // Fills [left, right) x [top, bottom), clipped to the image. The coordinates are 64-bit so that
    // lines and boxes far outside the image cannot overflow on the way here.
    void Fill(long long left, long long top, long long right, long long bottom, std::uint32_t rgb) {
        const int x0 = Clamp(left, fWidth), x1 = Clamp(right, fWidth);
        const int y0 = Clamp(top, fHeight), y1 = Clamp(bottom, fHeight);
        if (x0 >= x1)
            return;
        if (x1 - x0 == 1) // a column, the scopes' and bars' usual shape
            return FillColumn(x0, y0, y1, rgb);
        for (int y = y0; y < y1; ++y)
            FillRun(RowStart(y) + x0, x1 - x0, rgb);
    }

    // Fills [left, right) of row y, clipped; y must lie inside the image.
    void FillRow(int y, long long left, long long right, std::uint32_t rgb) {
        const int x0 = Clamp(left, fWidth), x1 = Clamp(right, fWidth);
        if (x0 < x1)
            FillRun(RowStart(y) + x0, x1 - x0, rgb);
    }

    // Copies the whole of source (also Format_RGB32) with its top-left corner at (x, y), clipped.
    void Copy(int x, int y, const QImage& source) {
        const int x0 = std::max(x, 0), x1 = std::min<long long>(0LL + x + source.width(), fWidth);
        const int y0 = std::max(y, 0), y1 = std::min<long long>(0LL + y + source.height(), fHeight);
        if (x0 >= x1)
            return;
        for (int ty = y0; ty < y1; ++ty) {
            const auto* from = reinterpret_cast<const std::uint32_t*>(source.constScanLine(ty - y));
            std::copy(from + (x0 - x), from + (x1 - x), RowStart(ty) + x0);
        }
    }

private:
    // wchar_t is 32 bits here, and the C library's wmemset is vectorised, where a plain loop over
    // 32-bit pixels is not at the build's optimisation level: spans are most of a picture's cost.
    // A short run (a column's pixel, an outline's end) is cheaper stored than called for.
    static_assert(sizeof(wchar_t) == sizeof(std::uint32_t));
    static constexpr int kShortRun = 16;
    static void FillRun(std::uint32_t* first, int count, std::uint32_t rgb) {
        if (count <= kShortRun)
            std::fill_n(first, count, rgb);
        else
            std::wmemset(reinterpret_cast<wchar_t*>(first), static_cast<wchar_t>(rgb), count);
    }
    void FillColumn(int x, int y0, int y1, std::uint32_t rgb) {
        for (std::uint32_t* pixel = RowStart(y0) + x; y0 < y1; ++y0, pixel += fStride)
            *pixel = rgb;
    }
    static int Clamp(long long v, int size) {
        return static_cast<int>(std::clamp(v, 0LL, 0LL + size));
    }
    std::uint32_t* RowStart(int y) { return fBits + y * fStride; }

    std::uint32_t* fBits;
    qsizetype fStride;
    int fWidth;
    int fHeight;
};

} // namespace platform
