// The raster's pixel rules: colours, bitmap sizing, fills, lines (direction, end pixel, wide pens,
// clipping far outside), ellipses (box edges, outline and fill, one-row boxes) and copies.
#include "platform/raster/Bitmap.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace {

using Pixels = std::set<std::pair<int, int>>; // (x, y)

// The pixels that are no longer white.
Pixels drawn(const TBitmap& bitmap) {
    // Pixels painted in white are indistinguishable from untouched ones, so callers need a pen or
    // brush of another colour for whatever they want to see here.
    Pixels result;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (bitmap.Pixel(x, y) != clWhite)
                result.insert({x, y});
    return result;
}

// Columns x0..x1 (inclusive) of rows y0..y1 (inclusive).
Pixels block(int x0, int x1, int y0, int y1) {
    Pixels result;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            result.insert({x, y});
    return result;
}

// A union, so pixels shared by two blocks count once and expected shapes may overlap.
Pixels operator+(Pixels a, const Pixels& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// (0, 0) to (n - 1, n - 1).
Pixels diagonal(int n) {
    Pixels result;
    for (int i = 0; i < n; ++i)
        result.insert({i, i});
    return result;
}

// One character per pixel: '.' white, 'o' red (the pen below), '#' lime (the brush), '?' other.
std::vector<std::string> picture(const TBitmap& bitmap) {
    // The rows run from top to bottom, so an expected picture reads like the bitmap. Black shows
    // as '?', which exposes a drawing that used the default pen instead of the red one.
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::string row;
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.Pixel(x, y);
            row += c == clWhite ? '.' : c == clRed ? 'o' : c == clLime ? '#' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// The canvas belongs to the bitmap, so the references returned by the helpers are good only as
// long as the fixture's bitmap. The helpers rely on resizing to whiten new pixels: a test starts
// from an empty bitmap and so from an all-white surface.
class CanvasTest : public ::testing::Test {
protected:
    TCanvas& canvas(int width, int height) {
        bitmap.SetSize(width, height);
        return bitmap.Canvas();
    }
    TCanvas& ellipseCanvas(int width, int height) {
        TCanvas& c = canvas(width, height);
        c.Pen.Color = clRed;
        c.Brush.Color = clLime;
        return c;
    }

    TBitmap bitmap;
};

} // namespace

TEST_F(CanvasTest, NewBitmapIsEmptyWithDefaultPenBrushAndPosition) {
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    const TCanvas& c = bitmap.Canvas();
    EXPECT_EQ(c.Pen.Color, clBlack);
    EXPECT_EQ(c.Pen.Width, 1);
    EXPECT_EQ(c.Brush.Color, clWhite);
    EXPECT_EQ(c.Brush.Style, TBrushStyle::bsSolid);
    EXPECT_EQ(c.PenPos.X, 0);
    EXPECT_EQ(c.PenPos.Y, 0);
}

TEST_F(CanvasTest, ColoursReachTheImageAsRgb32AndReadBack) {
    canvas(2, 1);
    // TColor keeps red in its lowest byte, while RGB32 has red above green above blue. So
    // 0x00DA7F, with red 7F, green DA and blue 00, becomes 0xFF7FDA00 in the image.
    bitmap.SetPixel(0, 0, 0x00DA7F);
    EXPECT_EQ(bitmap.Image().format(), QImage::Format_RGB32);
    EXPECT_EQ(bitmap.Image().pixel(0, 0), 0xFF7FDA00u);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0x00DA7Fu);
    EXPECT_EQ(bitmap.Pixel(1, 0), clWhite);
    // Reading outside the bitmap gives the NoColor marker, so a caller can tell a missing pixel
    // from a white one.
    EXPECT_EQ(bitmap.Pixel(2, 0), TBitmap::NoColor);
    EXPECT_EQ(bitmap.Pixel(-1, 0), TBitmap::NoColor);
}

TEST_F(CanvasTest, ResizingKeepsTheOverlapAndWhitensNewPixels) {
    bitmap.SetWidth(3); // one side at a time, through an image with no pixels
    bitmap.SetHeight(2);
    ASSERT_EQ(bitmap.Width(), 3);
    ASSERT_EQ(bitmap.Height(), 2);
    bitmap.SetPixel(0, 0, clRed);
    bitmap.SetPixel(2, 1, clRed);
    bitmap.SetPixel(1, 1, clLime);

    // Going from 3 by 2 to 2 by 4 loses the red pixel in column 2, keeps the other two where they
    // were and adds two white rows. The canvas must report the new clip rectangle as well.
    bitmap.SetSize(2, 4);
    EXPECT_EQ(picture(bitmap), (std::vector<std::string>{"o.", ".#", "..", ".."}));
    EXPECT_EQ(bitmap.Canvas().ClipRect().Right, 2);
    EXPECT_EQ(bitmap.Canvas().ClipRect().Bottom, 4);
}

TEST_F(CanvasTest, FillRectCoversLeftTopInclusiveRightBottomExclusiveClipped) {
    TCanvas& c = canvas(6, 5);
    c.Brush.Color = clLime;
    // Covers columns 1 and 2 of rows 2 and 3. The next rectangle is cut down to columns 4 and 5 of
    // row 0, which makes six painted pixels in all.
    c.FillRect({1, 2, 3, 4});
    c.FillRect({4, -100000, 100000, 1});
    EXPECT_EQ(picture(bitmap), (std::vector<std::string>{
                                   "....##",
                                   "......",
                                   ".##...",
                                   ".##...",
                                   "......",
                               }));
    // A clear brush makes the fill do nothing. If it painted, the count below would be 30, the
    // whole bitmap.
    c.Brush.Style = TBrushStyle::bsClear;
    c.FillRect(c.ClipRect());
    EXPECT_EQ(drawn(bitmap).size(), 6u);
}

namespace {

// The name becomes part of the generated test's name, so it must be unique and made of letters and
// digits. Wide pens include the end pixel, unlike thin ones, so a case's expected pixels depend on
// its width.
struct LineCase {
    const char* name;
    TPoint from;
    TPoint to;
    int width;
    Pixels expected;
};

// A 12 by 12 bitmap. A thin line draws its start pixel and not its end pixel, in the direction
// drawn; a pixel exactly halfway between two rows goes to the one nearer the end point.
const std::vector<LineCase>& lineCases() {
    // From (0, 0) to (4, 2) the path crosses column 1 at height 0.5 and column 3 at 1.5; both go
    // up to rows 1 and 2, towards the end. Drawn backwards, the same ties go to 0 and 1, so a line
    // and its reverse cover different pixels. An exact diagonal counts as x-major, hence the extra
    // rows below it. A zero-length line draws nothing, even with a wide pen. At y = -2 a pen of
    // width 2 covers rows -2 and -1 and misses the bitmap; at -1 it reaches row 0.
    static const std::vector<LineCase> cases{
        {"VerticalUp", {2, 11}, {2, 5}, 1, block(2, 2, 6, 11)},
        {"VerticalDown", {2, 5}, {2, 11}, 1, block(2, 2, 5, 10)},
        {"HorizontalRight", {1, 3}, {5, 3}, 1, block(1, 4, 3, 3)},
        {"HorizontalLeft", {5, 3}, {1, 3}, 1, block(2, 5, 3, 3)},
        {"ZeroLength", {4, 4}, {4, 4}, 1, {}},
        {"ZeroLengthWide", {4, 4}, {4, 4}, 3, {}},
        {"Diagonal", {0, 0}, {3, 3}, 1, {{0, 0}, {1, 1}, {2, 2}}},
        {"DiagonalBack", {3, 0}, {0, 3}, 1, {{3, 0}, {2, 1}, {1, 2}}},
        {"ShallowTieTowardsEnd", {0, 0}, {4, 2}, 1, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {"ShallowTieReversed", {4, 2}, {0, 0}, 1, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        {"Steep", {0, 0}, {1, 3}, 1, {{0, 0}, {0, 1}, {1, 2}}},
        {"SteepUpLeft",
         {5, 9},
         {3, 1},
         1,
         block(5, 5, 8, 9) + block(4, 4, 4, 7) + block(3, 3, 2, 3)},
        // Wide pens: rows below an x-major path, columns right of a y-major one, end included.
        {"WideHorizontal", {1, 5}, {6, 5}, 2, block(1, 6, 5, 6)},
        {"WideHorizontalLeft", {6, 5}, {1, 5}, 2, block(1, 6, 5, 6)},
        {"WideVerticalUp", {2, 4}, {2, 1}, 3, block(2, 4, 1, 4)},
        {"WideDiagonal",
         {0, 0},
         {2, 2},
         2,
         block(0, 0, 0, 1) + block(1, 1, 1, 2) + block(2, 2, 2, 3)},
        {"WideSteep", {0, 0}, {1, 3}, 2, block(0, 1, 0, 1) + block(1, 2, 2, 3)},
        // Clipped per pixel, however far outside the ends lie.
        {"FromLeftOfBitmap", {-1, 7}, {3, 7}, 1, block(0, 2, 7, 7)},
        {"UpFromBelowToFarAbove", {9, 12}, {9, -228}, 1, block(9, 9, 0, 11)},
        {"FarHorizontal", {-100000, 2}, {100000, 2}, 1, block(0, 11, 2, 2)},
        {"FarDiagonal", {100000, 100000}, {-100000, -100000}, 1, diagonal(12)},
        {"FarSteepMissing", {-5, -100000}, {-3, 100000}, 2, {}},
        {"WideJustAbove", {0, -2}, {5, -2}, 2, {}},
        {"WideReachingIn", {0, -1}, {5, -1}, 2, block(0, 5, 0, 0)},
    };
    return cases;
}

} // namespace

class LineTest : public CanvasTest, public ::testing::WithParamInterface<LineCase> {};

// The pen position must become the requested end point, unclipped, even when no pixel is drawn,
// because the next line starts from there.
TEST_P(LineTest, CoversExactlyItsPixelsAndMovesThePen) {
    const LineCase& line = GetParam();
    TCanvas& c = canvas(12, 12);
    c.Pen.Width = line.width;
    c.MoveTo(line.from.X, line.from.Y);
    c.LineTo(line.to.X, line.to.Y);
    EXPECT_EQ(drawn(bitmap), line.expected);
    EXPECT_EQ(c.PenPos.X, line.to.X);
    EXPECT_EQ(c.PenPos.Y, line.to.Y);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineTest, ::testing::ValuesIn(lineCases()),
                         [](const auto& info) { return info.param.name; });

// A thin line leaves out its end pixel, and the next one draws it as its start. So (2, 1) and (2,
// 4) are painted once each, and only the last end, (4, 4), stays white.
TEST_F(CanvasTest, ConsecutiveLinesJoinAtTheirTurningPoints) {
    TCanvas& c = canvas(6, 6);
    c.MoveTo(0, 1);
    c.LineTo(2, 1);
    c.LineTo(2, 4);
    c.LineTo(4, 4);
    EXPECT_EQ(drawn(bitmap), block(0, 1, 1, 1) + block(2, 2, 1, 3) + block(2, 3, 4, 4));
}

TEST_F(CanvasTest, MeterBarWithTwoPixelPenFillsTheBottomTwoRows) {
    // With 47 rows the last is 46. A pen of width 2 at row 45 grows downwards to 46, and its end
    // column 6 is included.
    TCanvas& c = canvas(16, 47);
    c.Pen.Width = 2;
    c.Pen.Color = clRed;
    c.MoveTo(1, 45);
    c.LineTo(6, 45);
    EXPECT_EQ(drawn(bitmap), block(1, 6, 45, 46));
    EXPECT_EQ(bitmap.Pixel(6, 46), clRed);
}

TEST_F(CanvasTest, SpectrumBarStandsOnTheBottomRow) {
    TCanvas& c = canvas(169, 65);
    c.MoveTo(168, 65); // start row lies outside
    // The end row is 42 and is left out, so the bar's top is row 43. Rows 43 to 64 are 22 pixels,
    // exactly the subtracted height.
    c.LineTo(168, 64 - 22);
    c.MoveTo(169, 65); // a right bar outside the bitmap
    c.LineTo(169, 0);
    EXPECT_EQ(drawn(bitmap), block(168, 168, 43, 64));
}

TEST_F(CanvasTest, OneRowEllipseBoxIsAPenRow) {
    TCanvas& c = ellipseCanvas(169, 65);
    // The corners come in reverse. Sorted, they give columns 32 to 136 and the single row 32, as
    // right and bottom are exclusive. With no inside left, every pixel is outline and none takes
    // the brush colour.
    c.Ellipse(137, 33, 32, 32);
    EXPECT_EQ(drawn(bitmap), block(32, 136, 32, 32));
    EXPECT_EQ(bitmap.Pixel(32, 32), clRed);
    EXPECT_EQ(bitmap.Pixel(136, 32), clRed);
}

// Equal left and right or equal top and bottom leave no pixel under the exclusive right and bottom
// rule, so not even the outline appears.
TEST_F(CanvasTest, EllipseWithAnEmptyBoxDrawsNothing) {
    TCanvas& c = ellipseCanvas(10, 10);
    c.Ellipse(5, 1, 5, 9);
    c.Ellipse(1, 4, 9, 4);
    c.Ellipse(3, 3, 3, 3);
    EXPECT_TRUE(drawn(bitmap).empty());
}

// The first box covers columns and rows 0 to 4, with its corner pixels left white. The second is
// row 6 alone and the third column 8 alone, rows 0 to 5, both entirely in pen colour.
TEST_F(CanvasTest, EllipseFillsInsideItsBoxAndOutlinesWithThePen) {
    TCanvas& c = ellipseCanvas(10, 7);
    c.Ellipse(0, 0, 5, 5);
    c.Ellipse(5, 7, 0, 6); // one row
    c.Ellipse(9, 0, 8, 6); // one column
    EXPECT_EQ(picture(bitmap), (std::vector<std::string>{
                                   ".ooo....o.",
                                   "o###o...o.",
                                   "o###o...o.",
                                   "o###o...o.",
                                   ".ooo....o.",
                                   "........o.",
                                   "ooooo.....",
                               }));
}

TEST_F(CanvasTest, EllipseCornersMayComeInAnyOrder) {
    TBitmap reference;
    reference.SetSize(12, 6);
    reference.Canvas().Ellipse(1, 1, 10, 4);
    // Swapped both ways, then vertically only, then horizontally only. Whole images are compared,
    // so a shift of one pixel from sorting the corners after applying the exclusive edges would
    // show.
    const std::vector<std::vector<int>> orders{{10, 4, 1, 1}, {1, 4, 10, 1}, {10, 1, 1, 4}};
    for (const auto& o : orders) {
        TBitmap other;
        other.SetSize(12, 6);
        other.Canvas().Ellipse(o[0], o[1], o[2], o[3]);
        EXPECT_EQ(other.Image(), reference.Image()) << o[0] << "," << o[1];
    }
    // Black outline, white inside.
    EXPECT_EQ(drawn(reference),
              block(2, 8, 1, 1) + block(1, 1, 2, 2) + block(9, 9, 2, 2) + block(2, 8, 3, 3));
}

// Only the two outline pixels of the middle row change; the seven between them keep the white they
// had.
TEST_F(CanvasTest, EllipseWithClearBrushLeavesItsInsideAlone) {
    TCanvas& c = ellipseCanvas(9, 3);
    c.Brush.Style = TBrushStyle::bsClear;
    c.Ellipse(0, 0, 9, 3);
    EXPECT_EQ(picture(bitmap), (std::vector<std::string>{
                                   ".ooooooo.",
                                   "o.......o",
                                   ".ooooooo.",
                               }));
}

// Boxes far larger than the bitmap: only the rows over it count, and they are exact.
TEST_F(CanvasTest, HugeEllipsesAreClippedExactly) {
    TCanvas& c = ellipseCanvas(8, 4);
    // The bitmap lies near the centre of this ellipse, so all 32 pixels are inside and take the
    // brush. With radii of 100000 the squares reach 10,000,000,000, more than a 32-bit integer can
    // hold.
    c.Ellipse(-100000, -100000, 100000, 100000);
    EXPECT_EQ(drawn(bitmap).size(), 32u);
    EXPECT_EQ(bitmap.Pixel(0, 0), clLime);

    // Near its top so large a curve is almost flat: its outline stays in row 0 for hundreds of
    // columns either side of the middle, so it spans all eight here and the rows below are inside.
    c.Ellipse(-100000, 0, 100000, 200000); // its top row lies across the bitmap's
    EXPECT_EQ(picture(bitmap), (std::vector<std::string>{
                                   "oooooooo",
                                   "########",
                                   "########",
                                   "########",
                               }));
}

TEST_F(CanvasTest, DrawCopiesTheSourceAtAnOffsetClipped) {
    TBitmap source;
    source.SetSize(3, 2);
    source.Canvas().Brush.Color = clRed;
    source.Canvas().FillRect({0, 0, 3, 2});
    // One lime corner in a red source shows which source pixel lands where, so a wrong offset
    // can't pass as a correct copy.
    source.SetPixel(0, 0, clLime);

    TCanvas& c = canvas(4, 3);
    // Only the source's top-left two pixels fit, at columns 2 and 3 of row 2. With the negative
    // offset just its last pixel, (2, 1), remains, and it lands at (0, 0).
    c.Draw(2, 2, source);
    c.Draw(-2, -1, source);
    EXPECT_EQ(picture(bitmap), (std::vector<std::string>{
                                   "o...",
                                   "....",
                                   "..#o",
                               }));
}

// Moving the pen changes no pixel and gives no notice. The four drawing calls give four in total,
// including the copy of the bitmap onto itself, which leaves the picture as it was.
TEST_F(CanvasTest, OnChangeFollowsEveryDrawingOperation) {
    TCanvas& c = canvas(4, 4);
    int changes = 0;
    c.OnChange = [&] { ++changes; };
    c.MoveTo(1, 1);
    EXPECT_EQ(changes, 0);
    c.LineTo(3, 1);
    c.FillRect({0, 0, 1, 1});
    c.Ellipse(0, 0, 2, 2);
    c.Draw(0, 0, bitmap);
    EXPECT_EQ(changes, 4);
}
