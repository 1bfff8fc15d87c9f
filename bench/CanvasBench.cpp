// The raster's share of one picture of the strip, drawn some 23 times a second: the grid every
// picture but the Show starts from, and the Show's fifteen ellipses, from a one-row box to boxes
// several times the bitmap's size.
#include "platform/raster/Bitmap.h"

#include <benchmark/benchmark.h>

using namespace platform;

namespace {

constexpr int kWidth = 169;
constexpr int kHeight = 65;
constexpr int kGridStep = 8;

void BM_Grid(benchmark::State& state) {
    TBitmap bitmap;
    bitmap.SetSize(kWidth, kHeight);
    TCanvas& c = bitmap.Canvas();
    for (auto _ : state) {
        c.Brush.Color = clBlack;
        c.FillRect(c.ClipRect());
        c.Pen.Color = clGreen;
        for (int y = 0; y < kHeight; y += kGridStep) {
            c.MoveTo(0, y);
            c.LineTo(kWidth, y);
        }
        for (int x = 0; x < kWidth; x += kGridStep) {
            c.MoveTo(x, 0);
            c.LineTo(x, kHeight);
        }
        benchmark::DoNotOptimize(bitmap.Image().constBits());
    }
}
BENCHMARK(BM_Grid);

void BM_ShowEllipses(benchmark::State& state) {
    TBitmap bitmap;
    bitmap.SetSize(kWidth, kHeight);
    TCanvas& c = bitmap.Canvas();
    c.Brush.Color = clBlack;
    for (auto _ : state) {
        for (int i = 0; i < 15; ++i) {
            const int s = kHeight / 2 - 18 * i; // 32 down to -220
            c.Pen.Color = 0xFFFF - 300 * s;
            c.Ellipse(kWidth - s, kHeight - s, s, s);
        }
        benchmark::DoNotOptimize(bitmap.Image().constBits());
    }
}
BENCHMARK(BM_ShowEllipses);

} // namespace
