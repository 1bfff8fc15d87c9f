// The two widgets that show a canvas: TCustomControl (paints through Paint() onto its surface) and
// TPaintBox (keeps what was drawn on it), as they appear on the offscreen screen; and the batch
// that shows what the handling of one message painted.
#include "platform/widgets/CustomControl.h"
#include "platform/widgets/PaintBox.h"
#include "platform/widgets/ScreenBatch.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// What the widget shows on screen, as the system's colours.
TColor shownAt(QWidget& widget, int x, int y) {
    return FromRgb32(widget.grab().toImage().pixel(x, y));
}

// Fills itself red with a lime line along row 1.
class StripedControl : public TCustomControl {
public:
    using TCustomControl::PaintNow;
    using TCustomControl::TCustomControl;

    int paints = 0;

protected:
    void Paint() override {
        ++paints;
        TCanvas& c = Canvas();
        c.Brush.Color = clRed;
        c.FillRect(c.ClipRect());
        c.Pen.Color = clLime;
        c.MoveTo(0, 1);
        c.LineTo(width(), 1);
    }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

TEST(CustomControlTest, PaintsOpaquelyThroughASurfaceOfItsSize) {
    StripedControl control(nullptr);
    EXPECT_TRUE(control.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(control.testAttribute(Qt::WA_NoSystemBackground));
    control.resize(5, 4);
    control.show();
    EXPECT_EQ(shownAt(control, 4, 1), clLime);
    EXPECT_EQ(shownAt(control, 0, 0), clRed);
    EXPECT_EQ(shownAt(control, 4, 3), clRed);

    control.resize(7, 2);
    EXPECT_EQ(shownAt(control, 6, 1), clLime);
    EXPECT_EQ(control.Surface().Width(), 7);
    EXPECT_EQ(control.Surface().Height(), 2);
}

// Where Paint() leaves the surface alone the control shows its colour, never a blank white: all
// of a new surface, and the part a grown one gains.
TEST(CustomControlTest, WhatPaintLeavesShowsTheControlsColour) {
    constexpr TColor kNavy = 0x800000;
    TCustomControl control(nullptr);
    control.SetColor(kNavy);
    control.resize(4, 3);
    EXPECT_EQ(shownAt(control, 0, 0), kNavy);
    EXPECT_EQ(shownAt(control, 3, 2), kNavy);

    TCanvas& c = control.Canvas();
    c.Brush.Color = clLime;
    c.FillRect(c.ClipRect());
    control.resize(6, 5);
    EXPECT_EQ(shownAt(control, 3, 2), clLime);
    EXPECT_EQ(shownAt(control, 5, 0), kNavy);
    EXPECT_EQ(shownAt(control, 0, 4), kNavy);
}

TEST(CustomControlTest, PaintNowPaintsAtOnceShownOrHidden) {
    StripedControl control(nullptr);
    control.resize(5, 4);
    control.PaintNow(); // hidden: Paint() itself
    EXPECT_EQ(control.paints, 1);
    EXPECT_EQ(control.Surface().Pixel(3, 1), clLime);

    control.show();
    QApplication::processEvents();
    const int before = control.paints;
    control.PaintNow(); // shown: the surface at once too
    EXPECT_GT(control.paints, before);
}

// On screen, the surface painted at once reaches the screen with the window's next update, in one
// paint event with the rest of the window's changes, and is not painted over again for it.
TEST(CustomControlTest, PaintNowOnScreenIsShownWithTheNextUpdate) {
    StripedControl control(nullptr);
    control.resize(5, 4);
    control.show();
    QApplication::processEvents();
    PaintCounter counter;
    control.installEventFilter(&counter);
    const int before = control.paints;

    control.PaintNow();
    EXPECT_EQ(control.paints, before + 1);
    EXPECT_EQ(counter.paints, 0);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(control.paints, before + 1);
    EXPECT_EQ(shownAt(control, 4, 1), clLime);
}

// Inside a batch, what the controls paint is put on screen when the batch closes, without a paint
// event; a control gone before that is left out. A batch inside it (a nested loop's) shows what
// both painted, so the screen does not wait for the outer one.
TEST(ScreenBatchTest, ShowsWhatWasPaintedWhenItClosesWithoutRepainting) {
    QWidget window;
    window.resize(40, 20);
    StripedControl control(&window);
    control.setGeometry(2, 3, 5, 4);
    TPaintBox box(&window);
    box.setGeometry(20, 5, 6, 6);
    window.show();
    QApplication::processEvents();
    PaintCounter counter;
    control.installEventFilter(&counter);
    box.installEventFilter(&counter);
    const auto onScreen = [&](int x, int y) {
        return FromRgb32(window.screen()->grabWindow(window.winId()).toImage().pixel(x, y));
    };

    {
        const ScreenBatch batch;
        control.PaintNow();
        TCanvas& canvas = box.Canvas();
        canvas.Brush.Color = clYellow;
        canvas.FillRect({2, 2, 3, 3});
        auto* gone = new StripedControl(&window);
        gone->setGeometry(10, 10, 3, 3);
        gone->show();
        gone->PaintNow();
        delete gone;
        EXPECT_NE(onScreen(22, 7), clYellow); // not yet
        // A nested batch, opened and closed at once.
        ScreenBatch();
        EXPECT_EQ(onScreen(22, 7), clYellow);
    }
    EXPECT_EQ(onScreen(6, 4), clLime);
    EXPECT_EQ(onScreen(2, 3), clRed);
    EXPECT_EQ(onScreen(22, 7), clYellow);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
}

// Until something is drawn on it the box is see-through; from then on it shows its surface.
TEST(PaintBoxTest, ShowsWhatLiesBehindItUntilDrawnOn) {
    QWidget parent;
    parent.resize(20, 20);
    QPalette red = parent.palette();
    red.setColor(QPalette::Window, QColor::fromRgb(ToRgb32(clRed)));
    parent.setPalette(red);
    parent.setAutoFillBackground(true);
    auto* box = new TPaintBox(&parent);
    box->setGeometry(5, 5, 10, 10);
    EXPECT_EQ(shownAt(parent, 10, 10), clRed);
    EXPECT_FALSE(box->testAttribute(Qt::WA_OpaquePaintEvent));

    TCanvas& c = box->Canvas();
    c.Brush.Color = clLime;
    c.FillRect(c.ClipRect());
    EXPECT_EQ(shownAt(parent, 10, 10), clLime);
    EXPECT_EQ(shownAt(parent, 2, 2), clRed);
    EXPECT_TRUE(box->testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST(PaintBoxTest, ShowsAndKeepsWhatIsDrawnOnIt) {
    TPaintBox box;
    box.resize(8, 6);
    box.show();
    QApplication::processEvents();
    PaintCounter counter;
    box.installEventFilter(&counter);
    QApplication::processEvents();
    ASSERT_EQ(counter.paints, 0);

    TCanvas& c = box.Canvas();
    c.Brush.Color = clBlack;
    c.FillRect(c.ClipRect());
    c.Pen.Color = clYellow;
    c.MoveTo(2, 0);
    c.LineTo(2, 6);
    QApplication::processEvents();
    EXPECT_GE(counter.paints, 1); // drawing asked for a paint

    EXPECT_EQ(shownAt(box, 2, 5), clYellow);
    EXPECT_EQ(shownAt(box, 3, 5), clBlack);
    box.resize(10, 6); // the drawing survives, new pixels are white
    EXPECT_EQ(shownAt(box, 2, 0), clYellow);
    EXPECT_EQ(shownAt(box, 9, 0), clWhite);
}

namespace {

struct ClickCase {
    const char* name;
    Qt::MouseButton button;
    bool pressed;
    QPointF releaseAt;
    int clicks;
};

class PaintBoxClickTest : public ::testing::TestWithParam<ClickCase> {};

void send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

} // namespace

TEST_P(PaintBoxClickTest, ClickIsAPressAndReleaseOfTheLeftButtonOnTheBox) {
    const ClickCase& click = GetParam();
    TPaintBox box;
    box.resize(20, 10);
    int clicks = 0;
    box.OnClick = [&] { ++clicks; };
    if (click.pressed)
        send(box, QEvent::MouseButtonPress, {5, 5}, click.button);
    send(box, QEvent::MouseButtonRelease, click.releaseAt, click.button);
    EXPECT_EQ(clicks, click.clicks);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, PaintBoxClickTest,
    ::testing::Values(ClickCase{"LeftInside", Qt::LeftButton, true, {19, 9}, 1},
                      ClickCase{"ReleasedOutside", Qt::LeftButton, true, {20, 5}, 0},
                      ClickCase{"RightButton", Qt::RightButton, true, {5, 5}, 0},
                      ClickCase{"ReleaseWithoutPress", Qt::LeftButton, false, {5, 5}, 0}),
    [](const auto& info) { return info.param.name; });

TEST(PaintBoxTest, ClickWithoutHandlerIsIgnored) {
    TPaintBox box;
    box.resize(4, 4);
    send(box, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton);
    send(box, QEvent::MouseButtonRelease, {1, 1}, Qt::LeftButton);
    SUCCEED();
}

// Where a surface would change what a device shows: the bounding box of the differing pixels,
// within the area asked about; the whole area when the pixels cannot be compared.
TEST(ScreenBatchTest, ChangedPartBoundsThePixelsThatDiffer) {
    QImage surface(6, 4, QImage::Format_RGB32);
    surface.fill(ToRgb32(clBlack));
    const QPoint origin(2, 1);
    const QRect all(origin, surface.size());
    const auto device = [&](QImage::Format format, const std::vector<QPoint>& differing) {
        QImage shown(10, 8, format);
        shown.fill(ToRgb32(clWhite));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                shown.setPixel(origin + QPoint(x, y), ToRgb32(clBlack));
        for (const QPoint& p : differing)
            shown.setPixel(p, ToRgb32(clRed));
        return shown;
    };
    const QImage::Format rgb = QImage::Format_RGB32;
    const struct {
        const char* what;
        QImage shown;
        QRect area;
        QRect changed;
    } cases[] = {
        {"the same", device(rgb, {}), all, QRect()},
        {"one pixel", device(rgb, {{4, 2}}), all, QRect(4, 2, 1, 1)},
        {"two corners", device(rgb, {{2, 4}, {7, 1}}), all, QRect(2, 1, 6, 4)},
        {"outside the surface", device(rgb, {{9, 7}}), all, QRect()},
        {"outside the area", device(rgb, {{7, 4}}), QRect(2, 1, 3, 4), QRect()},
        {"premultiplied", device(QImage::Format_ARGB32_Premultiplied, {{3, 3}}), all,
         QRect(3, 3, 1, 1)},
        {"not comparable", device(QImage::Format_RGB888, {}), all, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScreenBatch::ChangedPart(surface, origin, c.area, c.shown), c.changed);
    }
    QImage scaled = device(rgb, {});
    scaled.setDevicePixelRatio(2);
    EXPECT_EQ(ScreenBatch::ChangedPart(surface, origin, all, scaled), all);
}

// A surface goes onto the device within the rectangles and nowhere else, copied where the device's
// pixels are laid out as the surface's, drawn where they are not (another format, a scaled screen).
TEST(ScreenBatchTest, DrawPutsTheSurfaceWithinTheRegionOnly) {
    QImage surface(4, 3, QImage::Format_RGB32);
    surface.fill(ToRgb32(clLime));
    surface.setPixel(3, 2, ToRgb32(clRed));
    const QPoint origin(1, 2);
    const QRect where[] = {QRect(1, 2, 4, 2), QRect(4, 4, 1, 1)}; // rows 2-3, and (4, 4)
    for (const auto& [format, scale] : {std::pair{QImage::Format_RGB32, 1.0},
                                        {QImage::Format_ARGB32_Premultiplied, 1.0},
                                        {QImage::Format_RGB32, 2.0}}) {
        SCOPED_TRACE(std::to_string(format) + " at " + std::to_string(scale));
        QImage device(QSize(8, 8) * scale, format);
        device.setDevicePixelRatio(scale);
        device.fill(ToRgb32(clWhite));
        ScreenBatch::Draw(surface, origin, where, device);
        const auto at = [&](int x, int y) { return FromRgb32(device.pixel(QPoint(x, y) * scale)); };
        EXPECT_EQ(at(1, 2), clLime);
        EXPECT_EQ(at(4, 3), clLime);
        EXPECT_EQ(at(4, 4), clRed);
        EXPECT_EQ(at(1, 4), clWhite); // the surface's, outside the rectangles
        EXPECT_EQ(at(0, 2), clWhite);
        EXPECT_EQ(at(5, 2), clWhite);
    }
}
