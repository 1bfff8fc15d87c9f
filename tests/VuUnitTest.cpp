/*
 * Tests a TVuForm as a whole: its layout and lettering, how sound levels reach the gauges, how
 * mouse input drags, steps or closes it, and what happens when capture is refused or a handler
 * throws. A scripted driver stands ready before the form is built, so the form captures from it.
 * Sound enters through Feed, which fills a buffer and then dispatches the posted message. Mouse
 * events go straight to a control through Send, or through the native window with SendToWindow,
 * which needs the form to be shown first. Results are read from the controls, from grabbed pixels
 * and from the inspector that State returns.
 */
#include "VuUnit.h"
#include "ScriptedWaveDriver.h"
#include "VuFormInspector.h"
#include "VuMeter.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Gauge.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/PaintBox.h"
#include "platform/widgets/TrackBar.h"

#include <QApplication>
#include <QFontInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>

using namespace platform;

namespace {

class VuFormTest : public ::testing::Test {
protected:
    VuFormTest() { form = std::make_unique<TVuForm>(); }
    // Built anew on each call from the current form, because some tests replace the form halfway.
    VuFormInspector State() { return {*form}; }

    void Feed(std::int16_t left, std::int16_t right) {
        // Delivery only posts the buffer's message; the form's handlers run in DeliverPosted. A
        // failed assertion here leaves Feed, not the calling test.
        ASSERT_TRUE(driver.DeliverConstant(left, right));
        DeliverPosted();
    }
    static void Send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                     Qt::MouseButtons held) {
        // The point is in the target's own coordinates. For a press, the held buttons already
        // include the pressed one; for a release they no longer do. The event is handled before
        // sendEvent returns, so callers can check its effect at once.
        QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    // Through the top-level window, at window coordinates, as the window system delivers them:
    // the window finds the control under the pointer, which then gets the moves.
    void SendToWindow(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        // Qt has no window handle until the native window exists, hence the form->show() in the
        // tests that come through here.
        QWindow* window = form->windowHandle();
        ASSERT_NE(window, nullptr);
        QMouseEvent event(type, at, window->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(window, &event);
    }
    void PressMoveRelease(QPoint at, QPoint by) {
        SendToWindow(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        SendToWindow(QEvent::MouseMove, at + by, Qt::NoButton, Qt::LeftButton);
        SendToWindow(QEvent::MouseButtonRelease, at + by, Qt::LeftButton, Qt::NoButton);
    }

    // Declared before the form and so destroyed after it: the form can still close its capture
    // device on this driver while it goes away.
    ScriptedWaveDriver driver;
    std::unique_ptr<TVuForm> form;
};

TEST_F(VuFormTest, ComponentsTakeThePlacesAndSettingsOfTheForm) {
    EXPECT_EQ(form->size(), QSize(192, 170));
    EXPECT_EQ(form->windowTitle(), "Tonvale");
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);

    struct Place {
        QWidget* widget;
        QRect geometry;
        const char* hint;
    } places[] = {
        {form->Image1, {0, 0, 191, 170}, ""},
        {form->CloseBtn, {178, 1, 14, 13}, "Close"},
        {form->MoveLabel, {8, 3, 169, 15}, ""},
        {form->Meter1, {8, 20, 76, 45}, ""},
        {form->Meter2, {105, 20, 76, 45}, ""},
        {form->PaintBox, {11, 72, 169, 65}, "Filed Scope"},
        {form->OpenBtn, {14, 146, 25, 17}, "Open File"},
        {form->VolumeBar, {76, 148, 105, 18}, "Volume"},
        {form->VuMeter1, {86, 18, 16, 47}, ""},
    };
    // Created, and so stacked, in this order: the meter and the slider lie on top of the skin.
    const QObjectList children = form->children();
    // Starting at -1 lets index 0 pass. A widget that is not a child of the form also gets index
    // -1 and fails the strict comparison. Children missing from the table may lie in between,
    // since just the order is compared.
    int lastIndex = -1;
    for (const Place& p : places) {
        SCOPED_TRACE(p.widget->objectName().toStdString());
        EXPECT_EQ(p.widget->geometry(), p.geometry);
        EXPECT_EQ(p.widget->toolTip(), p.hint);
        const int index = children.indexOf(p.widget);
        EXPECT_GT(index, lastIndex);
        lastIndex = index;
    }
    EXPECT_EQ(form->MoveLabel->text(), "Tonvale");
    EXPECT_EQ(form->Meter1->MaxValue(), 80);
    EXPECT_EQ(form->Meter1->Kind(), TGauge::gkNeedle);
    EXPECT_EQ(form->VolumeBar->Max(), 50);
    EXPECT_EQ(form->VolumeBar->Position(), 0);
    EXPECT_EQ(form->VuMeter1->HighLevel(), -5);
    EXPECT_EQ(form->VuMeter1->MidLevel(), -14);
    EXPECT_EQ(form->VuMeter1->LowLevel(), -40);
    EXPECT_EQ(form->Image1->Picture().size(), QSize(191, 170));
    EXPECT_TRUE(form->TestTimer->isActive());
    EXPECT_EQ(form->TestTimer->interval(), 1000);
}

// The form's letters: the shipped DejaVu Sans at 11 pixels, on the title and both gauges. The
// gauge's text of 50 %, inverted over its disc, as that font draws it.
TEST_F(VuFormTest, TheFormsLettersAreTheShippedFontAt11Pixels) {
    // The casts give the list one element type; the pointers differ in type, and the loop could
    // not deduce it otherwise.
    for (QWidget* widget :
         {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->MoveLabel),
          static_cast<QWidget*>(form->Meter1), static_cast<QWidget*>(form->Meter2)}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->font().pixelSize(), 11);
        // QFontInfo tells which font is really used after matching, so a silent fallback to
        // another family is caught; font() would just repeat the request.
        EXPECT_EQ(QFontInfo(widget->font()).family(), "DejaVu Sans");
    }
    // 40 of the gauge's maximum of 80 gives the 50 % that the letters spell. Both pictures are
    // taken at this progress, so they differ in the text alone.
    form->Meter1->SetProgress(40);
    form->Meter1->SetShowText(false);
    const QImage plain = form->Meter1->grab().toImage();
    form->Meter1->SetShowText(true);
    const QImage lettered = form->Meter1->grab().toImage();
    // Columns 26 to 47, rows 18 to 25; '#' where a letter inverts the face.
    const char* const letters[] = {
        "####....###...##...#..", //
        "#......##.##.#..#.#...", //
        "#......#...#.#..#.#...", //
        "####...#...#..##.#....", //
        "....#..#...#.....#.##.", //
        "....#..#...#....#.#..#", //
        "....#..##.##....#.#..#", //
        "####....###....#...##.", //
    };
    // The loop runs over the full height, not just the eight letter rows: row 18 is compared with
    // letters[0] and row 25 with letters[7], and the others must be 22 dots, one for each column
    // from 26 to 47.
    for (int y = 0; y < plain.height(); ++y) {
        std::string row;
        for (int x = 26; x <= 47; ++x)
            row += plain.pixel(x, y) != lettered.pixel(x, y) ? '#' : '.';
        const bool lettersRow = y >= 18 && y <= 25;
        EXPECT_EQ(row, lettersRow ? letters[y - 18] : std::string(22, '.')) << "row " << y;
        // The columns on either side of the text must be untouched, which catches lettering that
        // is too wide or shifted.
        for (int x : {25, 48})
            EXPECT_EQ(plain.pixel(x, y), lettered.pixel(x, y)) << x << "," << y;
    }
}

TEST_F(VuFormTest, TheRightmostColumnShowsTheWindowsBlack) {
    // The skin is 191 pixels wide and the form 192, so column 191 is bare. The close button
    // reaches into it on rows 1 to 13, and the sampled rows keep clear of those.
    const QImage shot = form->grab().toImage();
    for (int y : {0, 50, 169})
        EXPECT_EQ(shot.pixelColor(191, y), QColor(Qt::black)) << y;
    EXPECT_EQ(shot.pixelColor(183, 9), QColor(255, 255, 0)); // the close cross
}

TEST_F(VuFormTest, EachBufferSetsPeakMemoryAndGauges) {
    // The peak is the mean of both channels in percent: 0.25 and 0.375 give 31.25, so 31. Progress
    // is one channel in percent, halves going to the even neighbour, and stops at the gauge's
    // maximum of 80, as 0.9 does. The shown percentage is progress over 80 with the fraction cut
    // off: 30 gives 37.5 and shows 37.
    struct Case {
        double left, right;
        int peak, progress1, progress2, shown1, shown2;
    } cases[] = {
        {0.3, 0.9, 60, 30, 80, 37, 100},
        {0.25, 0.375, 31, 25, 38, 31, 47},  // 0.375 * 100 = 37.5 goes to 38
        {0.125, 0.125, 12, 12, 12, 15, 15}, // 12.5 goes to 12
        {0.25, 0.25, 25, 25, 25, 31, 31},
    };
    for (const Case& c : cases) {
        // A new form for each case, because the remembered peak would otherwise stay at the 60 of
        // the first one.
        form = std::make_unique<TVuForm>();
        // Calling the handler directly gives it exact halves such as 0.375, which samples scaled
        // by 32767 cannot produce.
        form->VuMeter1VuInput(c.left, c.right, form->VuMeter1);
        EXPECT_EQ(State().InputPeak(), c.peak) << c.left << "," << c.right;
        EXPECT_EQ(form->Meter1->Progress(), c.progress1);
        EXPECT_EQ(form->Meter2->Progress(), c.progress2);
        EXPECT_EQ(form->Meter1->PercentDone(), c.shown1);
        EXPECT_EQ(form->Meter2->PercentDone(), c.shown2);
    }
    // The peak memory never falls.
    form->VuMeter1VuInput(0.9, 0.9, nullptr);
    form->VuMeter1VuInput(0.0, 0.0, nullptr);
    EXPECT_EQ(State().InputPeak(), 90);
}

TEST_F(VuFormTest, CapturedBuffersReachTheGaugesAndNameThePicture) {
    EXPECT_EQ(form->PaintBox->toolTip(), "Filed Scope");
    Feed(16384, 8192); // 0.50002 and 0.25001
    EXPECT_EQ(form->Meter1->Progress(), 50);
    EXPECT_EQ(form->Meter2->Progress(), 25);
    // The mean of the two levels is about 0.37501, so 37.501 rounds to 38.
    EXPECT_EQ(State().InputPeak(), 38);
    EXPECT_EQ(form->PaintBox->toolTip(), "Spectrum");
}

TEST_F(VuFormTest, ClicksOnTheStripStepThroughFourModesAndDrawNothing) {
    Feed(0, 0);
    // A deep copy, so that drawing on the surface later cannot alter the picture it is compared
    // with.
    const QImage before = form->PaintBox->Surface().Image().copy();
    // The form starts in mode 0, so the fourth click wraps round to it.
    const int modes[] = {1, 2, 3, 0};
    for (int mode : modes) {
        form->PaintBoxClick(form->PaintBox);
        EXPECT_EQ(State().DrawMode(), mode);
        EXPECT_EQ(form->PaintBox->Surface().Image(), before);
    }
}

TEST_F(VuFormTest, DraggingByTheTitleMovesTheWindowWithThePointer) {
    form->move(100, 100);
    Send(form->MoveLabel, QEvent::MouseButtonPress, {10, 5}, Qt::LeftButton, Qt::LeftButton);
    Send(form->MoveLabel, QEvent::MouseMove, {25, 9}, Qt::NoButton, Qt::LeftButton);
    // The pointer went from (10, 5) to (25, 9), and the window follows by that difference of (15,
    // 4).
    EXPECT_EQ(form->pos(), QPoint(115, 104));
    // The window has moved under the pointer, so the same screen point is (10, 5) in the label
    // again: 100 + 8 + 25 is 133 across, and the label now starts at 115 + 8 = 123.
    Send(form->MoveLabel, QEvent::MouseButtonRelease, {10, 5}, Qt::LeftButton, Qt::NoButton);

    // The right button, or a press on the skin picture, starts no drag.
    Send(form->MoveLabel, QEvent::MouseButtonPress, {10, 5}, Qt::RightButton, Qt::RightButton);
    Send(form->MoveLabel, QEvent::MouseMove, {40, 40}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(form->pos(), QPoint(115, 104));
    Send(form->Image1, QEvent::MouseButtonPress, {50, 100}, Qt::LeftButton, Qt::LeftButton);
    Send(form->Image1, QEvent::MouseMove, {60, 110}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(form->pos(), QPoint(115, 104));
}

// Each control keeps a press and the moves after it; only the title label and the window's own
// column at x 191 drag the window. The drags come first, so a stale drag origin would show.
TEST_F(VuFormTest, OnlyTheTitleAndTheWindowsOwnColumnDragTheWindow) {
    struct Case {
        const char* what;
        QPoint at;
        QPoint moved;
    };
    const Case cases[] = {
        {"title label", {60, 8}, {6, 4}},      {"window's own column", {191, 100}, {6, 4}},
        {"left gauge", {40, 40}, {0, 0}},      {"right gauge", {140, 40}, {0, 0}},
        {"level meter", {93, 40}, {0, 0}},     {"strip", {60, 100}, {0, 0}},
        {"slider groove", {160, 157}, {0, 0}}, {"skin", {5, 100}, {0, 0}},
    };
    form->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the same place each time, so that a shift from one case cannot hide or add to
        // the next.
        form->move(100, 100);
        PressMoveRelease(c.at, {6, 4});
        EXPECT_EQ(form->pos(), QPoint(100, 100) + c.moved);
    }
}

// A click on the strip steps the picture; a double click is one click, so one step.
TEST_F(VuFormTest, ADoubleClickOnTheStripStepsOnce) {
    form->show();
    const QPoint at(60, 100);
    const auto press = [&](QEvent::Type type) {
        SendToWindow(type, at, Qt::LeftButton, Qt::LeftButton);
    };
    const auto release = [&] {
        SendToWindow(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    };
    press(QEvent::MouseButtonPress);
    release();
    EXPECT_EQ(State().DrawMode(), 1);
    press(QEvent::MouseButtonPress); // a double click: its second press is no click
    release();
    // The second press of a double click reaches the window twice, first as a plain press and then
    // as a double click. The mode must go from 1 to 2 over both clicks together.
    press(QEvent::MouseButtonPress);
    press(QEvent::MouseButtonDblClick);
    release();
    EXPECT_EQ(State().DrawMode(), 2);
}

// With nothing to capture the strip shows the skin behind it, and the meter its background and
// dim rows: nothing is white.
TEST_F(VuFormTest, WithNothingToCaptureTheStripShowsTheSkinAndTheMeterItsRows) {
    driver.Refuse(ScriptedWaveDriver::Call::Open);
    // The new form is built before the old one is destroyed, and its attempt to open the device is
    // the one that gets refused.
    form = std::make_unique<TVuForm>();
    form->show();
    QApplication::processEvents();
    const QImage shot = form->grab().toImage();
    // Converted to the format of the grab, so that a difference in alpha or depth does not make
    // equal colours compare unequal.
    const QImage skin = QImage(":/skin.png").convertToFormat(shot.format());
    // The skin picture sits at (0, 0) in the form, so one pair of coordinates serves for both
    // images.
    const QRect strip = form->PaintBox->geometry();
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x)
            ASSERT_EQ(shot.pixel(x, y), skin.pixel(x, y)) << x << "," << y;

    const QRect meter = form->VuMeter1->geometry();
    const std::set<TColor> meterColours = {clBlack, 0x00007F, 0x007F7F, 0x007F00};
    for (int y = meter.top(); y <= meter.bottom(); ++y)
        for (int x = meter.left(); x <= meter.right(); ++x)
            ASSERT_TRUE(meterColours.count(FromRgb32(shot.pixel(x, y)))) << x << "," << y;
    EXPECT_EQ(FromRgb32(shot.pixel(meter.left() + 3, meter.top())), 0x00007Fu);  // row 15, dim
    EXPECT_EQ(FromRgb32(shot.pixel(meter.left() + 3, meter.bottom())), clBlack); // row 0
}

TEST_F(VuFormTest, TheCloseHotspotClosesTheWindow) {
    form->show();
    // Without this check, a window that never appeared would pass the final one.
    ASSERT_TRUE(form->isVisible());
    Send(form->CloseBtn, QEvent::MouseButtonPress, {7, 6}, Qt::LeftButton, Qt::LeftButton);
    Send(form->CloseBtn, QEvent::MouseButtonRelease, {7, 6}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(VuFormTest, DestroyingTheWindowStopsCapture) {
    ASSERT_TRUE(driver.IsOpen());
    form.reset();
    EXPECT_FALSE(driver.IsOpen());
}

// A handler's exception becomes an error box titled with the application's title; capture goes
// on inside the box's own message loop.
TEST_F(VuFormTest, AnExceptionInAHandlerShowsAnErrorBoxAndTheProgramCarriesOn) {
    // Replaces the form's own click handler, so this click throws instead of stepping the mode.
    form->PaintBox->OnClick = [] { throw std::runtime_error("Something went wrong"); };
    QString title, text;
    int buffersDuringBox = 0;
    form->VuMeter1->OnBufferFilled = [&](void*, std::int32_t&, QObject*) { ++buffersDuringBox; };
    // Queued before the click, because the click blocks in the box's message loop. The timer fires
    // inside that loop, where the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        driver.DeliverConstant(100, 100);
        // The delay lets the box's loop dispatch the buffer message just posted before the box
        // closes. With the box as context, the timer is dropped if the box goes first.
        QTimer::singleShot(50, box, [box] { box->accept(); });
    });
    form->show();
    // The click does not return until the box is accepted, so the title, text and count are filled
    // in when the checks below run.
    Send(form->PaintBox, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    Send(form->PaintBox, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(title, "Tonvale");
    EXPECT_EQ(text, "Something went wrong");
    EXPECT_EQ(buffersDuringBox, 1);
    Feed(0, 0);
    EXPECT_EQ(buffersDuringBox, 2);
}

} // namespace
