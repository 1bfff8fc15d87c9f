// The strip's pictures: the sample store that each captured buffer fills, the grid, and the four
// drawing routines. A picture is drawn with the next buffer, so it always shows the buffer before.
// Each picture is composed in an off-screen bitmap and copied to the paint box in one piece.
#include "VuUnit.h"

#include "Rounding.h"
#include "platform/raster/Bitmap.h"
#include "platform/widgets/PaintBox.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

using namespace platform;

namespace {

constexpr int kStoredFrames = 2047;
constexpr double kSampleScale = 1.0 / 32767;
constexpr int kCrossingTests = 1025; // sample i against i + 1, for i = 0 to 1024
constexpr int kLastTrigger = 1023;
constexpr int kNoTrigger = 1024;
constexpr int kTraceEnd = 256; // a scope's trace must end by this index
constexpr std::int32_t kBinGrowth = 22;
constexpr std::int32_t kBinDecay = 2;
constexpr int kShowFrames = 15;

// The hot loops below take four frames or samples at a time, with the same arithmetic as one at a
// time, so their results are the same to the bit.
using FourInts = std::int32_t __attribute__((vector_size(16)));
using FourFloats = float __attribute__((vector_size(16)));
using FourDoubles = double __attribute__((vector_size(32)));

// A little-endian signed 16-bit sample, as the capture buffer holds it, scaled to a float.
float Sample(const unsigned char* bytes) {
    const auto value = static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
    return static_cast<float>(value * kSampleScale);
}

FourFloats Scaled(FourInts samples) {
    return __builtin_convertvector(__builtin_convertvector(samples, FourDoubles) * kSampleScale,
                                   FourFloats);
}

// The first count frames into the store. Read as a little-endian 32-bit word, a frame holds its
// left sample in the low half and its right sample in the high half.
void StoreFrames(const unsigned char* bytes, int count, float* left, float* right) {
    static_assert(std::endian::native == std::endian::little);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        FourInts frames;
        std::memcpy(&frames, bytes + 4 * i, sizeof frames);
        const FourFloats l = Scaled((frames << 16) >> 16), r = Scaled(frames >> 16);
        std::memcpy(left + i, &l, sizeof l);
        std::memcpy(right + i, &r, sizeof r);
    }
    for (; i < count; ++i) {
        left[i] = Sample(bytes + 4 * i);
        right[i] = Sample(bytes + 4 * i + 2);
    }
}

// Falling zero crossings: a positive sample followed by one whose tenfold (in double) is below
// 0.001, that is by one of at most 3 units. A float is below that exactly when it is below the
// least float whose tenfold is not, so the test needs no doubles. For one pair (1 when it
// crosses) or four at once (-1 in each lane that crosses).
constexpr float kBelowLimit = [] {
    const auto step = [](float f, int by) {
        return std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) + by);
    };
    float limit = 0.0001f;
    while (double(limit) * 10 >= 0.001)
        limit = step(limit, -1);
    while (double(limit) * 10 < 0.001)
        limit = step(limit, 1);
    return limit;
}();

template <class Float> auto Crosses(Float sample, Float next) {
    return (sample > 0) & (next < kBelowLimit);
}

int CrossingCount(const float* samples) {
    FourInts crossings{};
    int i = 0;
    for (; i + 4 <= kCrossingTests; i += 4) {
        FourFloats now, next;
        std::memcpy(&now, samples + i, sizeof now);
        std::memcpy(&next, samples + i + 1, sizeof next);
        crossings -= Crosses(now, next);
    }
    int count = crossings[0] + crossings[1] + crossings[2] + crossings[3];
    for (; i < kCrossingTests; ++i)
        count += Crosses(samples[i], samples[i + 1]);
    return count;
}

// The count of a buffer whose every tested sample is 1 to 3 units is 1025, one past the last
// bin; such a buffer raises no bin.
void RaiseBin(std::span<std::int32_t> bins, int count, int limit) {
    if (count < std::ssize(bins) && bins[count] < limit)
        bins[count] += kBinGrowth;
}

// A bin of height v covers rows base - v + 1 to base. The line starts a row below the base, which
// on the strip lies outside it, so a bin of 0 or less shows nothing.
void DrawBar(TCanvas& canvas, int x, int base, std::int32_t height, TColor color) {
    canvas.Pen.Color = color;
    canvas.MoveTo(x, base + 1);
    canvas.LineTo(x, base - height);
}

// A drawn bin falls until it is negative, so a silent bin rests at -2.
void DecayBin(std::int32_t& bin) {
    if (bin >= 0)
        bin -= kBinDecay;
}

// The first falling sample from 1 to 1023 close to zero (-2949 to 163 units) on the left
// channel; kNoTrigger when none is.
int TriggerIndex(const float* left) {
    for (int t = 1; t <= kLastTrigger; ++t) {
        const double scaled = double(left[t]) * 10;
        if (left[t + 1] <= left[t] && scaled > -0.9 && scaled <= 0.05)
            return t;
    }
    return kNoTrigger;
}

// A trace that would run past index kTraceEnd is not drawn.
bool TraceFits(int t, int width) {
    return kTraceEnd - t > width;
}

// One polyline through samples[0..width], entering from the left at the centre row.
void DrawTrace(TCanvas& canvas, const float* samples, int centre, int q, int width) {
    canvas.MoveTo(-1, centre);
    for (int x = 0; x <= width; ++x)
        canvas.LineTo(x, centre + Round(q * double(samples[x])));
}

// The column's half-height: the scaled sample rounded, then halved and rounded again.
int HalfHeight(float sample, int q) {
    return Round(Round(2 * q * double(sample)) / 2.0);
}

// A column from centre + a up to centre - a, its end row undrawn: nothing when a is 0.
void DrawColumn(TCanvas& canvas, int x, int centre, int a, TColor color) {
    canvas.Pen.Color = color;
    canvas.MoveTo(x, centre + a);
    canvas.LineTo(x, centre - a);
}

// A ring colour below zero is reached only when both samples are strongly negative (s above
// 218); it becomes black. Such a ring lies wholly outside the strip anyway.
TColor ShowColor(int value) {
    return value < 0 ? clBlack : static_cast<TColor>(value);
}

} // namespace

// Frames 0 to 2046 only: a buffer's last frame never reaches the store, and indices 2047 and up
// keep 0.0. Size is not looked at; a capture buffer always holds 8192 bytes.
void TVuForm::VuMeter1BufferFilled(void* Buffer, std::int32_t&, QObject*) {
    StoreFrames(static_cast<const unsigned char*>(Buffer), kStoredFrames, FSamples.Left,
                FSamples.Right);
}

// The first steps of every drawing call: the hint names the mode, and FBitmap is the call's
// bitmap. One bitmap serves every call; its canvas starts as a new one's would, and each picture
// first sizes it and fills it black, so nothing of an earlier picture shows through. The hint is
// set only when the mode changed: Qt sends the paint box an event for every setting.
void TVuForm::BeginPicture(const QString& name) {
    if (PaintBox->toolTip() != name)
        PaintBox->setToolTip(name);
    if (!FDrawBitmap)
        FDrawBitmap.reset(new TBitmap);
    TCanvas& canvas = FDrawBitmap->Canvas();
    canvas.Pen = TPen{};
    canvas.Brush = TBrush{};
    canvas.PenPos = TPoint{};
    FBitmap = FDrawBitmap.get();
}

void TVuForm::ClearBitmap() {
    FBitmap->SetSize(PaintBox->width(), PaintBox->height());
    TCanvas& canvas = FBitmap->Canvas();
    canvas.Brush.Color = clBlack;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect(canvas.ClipRect());
}

// The last steps: the picture goes to the paint box (unless a scope found no trigger, which leaves
// the strip as it was), and FBitmap no longer refers to a bitmap.
void TVuForm::EndPicture(bool show) {
    if (show)
        PaintBox->Canvas().Draw(0, 0, *FBitmap);
    FBitmap = nullptr;
}

// Lines every FGridStep pixels; the first row and column are drawn whatever the size.
void TVuForm::DrawGrid() {
    ClearBitmap();
    const int W = PaintBox->width(), H = PaintBox->height();
    TCanvas& canvas = FBitmap->Canvas();
    canvas.Pen.Color = clGreen;
    int y = 0;
    do {
        canvas.MoveTo(0, y);
        canvas.LineTo(W, y);
        y += FGridStep;
    } while (y < H);
    int x = 0;
    do {
        canvas.MoveTo(x, 0);
        canvas.LineTo(x, H);
        x += FGridStep;
    } while (x < W);
}

// Per channel, the bin of this buffer's crossing count grows; bins 1 to W/2 are drawn as bars
// (left on even columns, right on odd ones) and fall. Other bins keep their heights.
void TVuForm::DrawSpec() {
    BeginPicture(QStringLiteral("Spectrum"));
    const int W = PaintBox->width(), H = PaintBox->height(), q = H / 4;
    FGridStep = 8;
    DrawGrid();
    RaiseBin(FSpecLeft, CrossingCount(FSamples.Left), H);
    RaiseBin(FSpecRight, CrossingCount(FSamples.Right), H);
    TCanvas& canvas = FBitmap->Canvas();
    canvas.Pen.Width = 1;
    const int bars = std::min(W / 2, kBins - 1); // a wider strip has no more bins to show
    for (int k = 1; k <= bars; ++k) {
        DrawBar(canvas, 2 * k, 4 * q, FSpecLeft[k], clLime);
        DrawBar(canvas, 2 * k + 1, 4 * q, FSpecRight[k], clRed);
        DecayBin(FSpecLeft[k]);
        DecayBin(FSpecRight[k]);
    }
    EndPicture(true);
}

// Two traces from the trigger on, left about row q and right about row 3q, over a red centre line.
void TVuForm::DrawScope1() {
    BeginPicture(QStringLiteral("Normal Scope"));
    const int W = PaintBox->width(), H = PaintBox->height(), q = H / 4;
    FGridStep = 8;
    DrawGrid();
    TCanvas& canvas = FBitmap->Canvas();
    canvas.MoveTo(0, 2 * q);
    canvas.Pen.Color = clRed;
    canvas.LineTo(W, 2 * q);
    canvas.Pen.Color = clYellow;
    const int t = TriggerIndex(FSamples.Left);
    if (!TraceFits(t, W)) {
        EndPicture(false);
        return;
    }
    DrawTrace(canvas, FSamples.Left + t + 1, q, q, W);
    DrawTrace(canvas, FSamples.Right + t + 1, 3 * q, q, W);
    EndPicture(true);
}

// The same two channels from the trigger on, as columns symmetric about rows q and 3q.
void TVuForm::DrawScope2() {
    BeginPicture(QStringLiteral("Filed Scope"));
    const int W = PaintBox->width(), H = PaintBox->height(), q = H / 4;
    FGridStep = 8;
    DrawGrid();
    TCanvas& canvas = FBitmap->Canvas();
    canvas.MoveTo(0, 2 * q);
    canvas.Pen.Color = clYellow;
    canvas.LineTo(W, 2 * q);
    const int t = TriggerIndex(FSamples.Left);
    if (!TraceFits(t, W)) {
        EndPicture(false);
        return;
    }
    for (int x = 0; x < W; ++x) {
        DrawColumn(canvas, x, q, HalfHeight(FSamples.Left[t + x], q), clLime);
        DrawColumn(canvas, x, 3 * q, HalfHeight(FSamples.Right[t + x], q), clRed);
    }
    EndPicture(true);
}

// Fifteen rings about the strip's centre, one per frame, sized and coloured by the frame's sum;
// each later ring's black inside hides what lies within it.
void TVuForm::DrawShow() {
    BeginPicture(QStringLiteral("Show"));
    const int W = PaintBox->width(), H = PaintBox->height();
    ClearBitmap();
    TCanvas& canvas = FBitmap->Canvas();
    for (int i = 0; i < kShowFrames; ++i) {
        const int r = Round((double(FSamples.Left[i]) + FSamples.Right[i]) * H * 2);
        const int s = H / 2 - r;
        canvas.Pen.Color = ShowColor(0xFFFF - 300 * s);
        canvas.Ellipse(W - s, H - s, s, s);
    }
    EndPicture(true);
}
