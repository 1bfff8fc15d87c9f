// The small widgets the window is built from: labels, the picture, the track bar, and the skin
// picture the window shows; the application object's wait that keeps messages flowing.
#include "platform/raster/Colors.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Gauge.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/OpenDialog.h"
#include "platform/widgets/PaintBox.h"
#include "platform/widgets/TrackBar.h"
#include "platform/widgets/WinControl.h"

#include "Pump.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Delivers one synthetic mouse event straight to the target, and the handlers have run by the time
// it returns. The position serves as both local and global position. As in Qt's own events, button
// is the one that changed and held is the set that is down after the event. A widget target that
// leaves the event unaccepted lets Qt offer it to the parent widget, which the routing tests below
// rely on. Sending to a widget also skips the hit testing and mouse grab that a QWindow target
// goes through.
bool sendMouse(QObject* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, at, button, held, modifiers);
    QCoreApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// The pressed button is passed as held too, because Qt counts the button that caused a press as
// already down.
void press(QObject* target, QPoint at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    sendMouse(target, QEvent::MouseButtonPress, at, button, button, modifiers);
}

// Nothing is held any more once the button is up, so the held set is empty here while button still
// names the one let go.
void release(QObject* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    sendMouse(target, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

// Renders the set in the order of the table, not of insertion, so expected strings are stable:
// Shift with the left button gives "[ Shift Left ]", and an empty set gives "[ ]".
std::string describe(TShiftState shift) {
    std::string text;
    const std::pair<TShiftStateFlag, const char*> names[] = {
        {ssShift, "Shift"}, {ssAlt, "Alt"},     {ssCtrl, "Ctrl"},
        {ssLeft, "Left"},   {ssRight, "Right"}, {ssMiddle, "Middle"}};
    for (const auto& [flag, name] : names)
        if (shift.Contains(flag))
            text += std::string(" ") + name;
    return "[" + text + " ]";
}

// A parent that counts the presses and moves that reach it.
class PressCounter : public QWidget {
public:
    int presses = 0;
    int moves = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Counting happens where Qt's propagation ends: an event shows up here because the child
        // it was sent to did not accept it.
        ++presses;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        ++moves;
        event->accept();
    }
};

// A label at (10, 10), 50 × 20, in a 200 × 100 parent, logging its events.
class LabelTest : public ::testing::Test {
protected:
    // Press, move and click handlers all append to one log, so a test can compare the order of
    // different events as well as their contents. A release has no entry of its own; it shows as
    // "click" when it completes one.
    LabelTest() {
        parent.resize(200, 100);
        label->setGeometry(10, 10, 50, 20);
        label->OnClick = [this] { log.push_back("click"); };
        label->OnMouseDown = [this](TMouseButton button, TShiftState shift, int x, int y) {
            log.push_back("down " + std::to_string(button) + " " + describe(shift) + " " +
                          std::to_string(x) + "," + std::to_string(y));
        };
        label->OnMouseMove = [this](TShiftState shift, int x, int y) {
            log.push_back("move " + describe(shift) + " " + std::to_string(x) + "," +
                          std::to_string(y));
        };
    }

    PressCounter parent;
    // Owned by parent through Qt's object tree, so nothing deletes it here. It must stay declared
    // after parent, whose address its initializer takes.
    TLabel* label = new TLabel(&parent);
    std::vector<std::string> log;
};

TEST_F(LabelTest, ReportsPressesAndMovesInItsOwnPixelsWithTheShiftState) {
    press(label, {5, 6}, Qt::LeftButton, Qt::ShiftModifier);
    // A move changes no button, hence NoButton as the button and the left one as held.
    sendMouse(label, QEvent::MouseMove, {7, 8}, Qt::NoButton, Qt::LeftButton);
    release(label, {7, 8});
    press(label, {1, 2}, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier);
    // Qt drops a move without a held button for a widget that has mouse tracking off, so the
    // expected "move [ ] 3,4" also requires the label to have tracking on.
    sendMouse(label, QEvent::MouseMove, {3, 4}, Qt::NoButton, Qt::NoButton);
    // The right button was never released, yet "[ Middle ]" alone is expected: the shift state
    // comes from the event itself, not from presses remembered earlier.
    press(label, {0, 0}, Qt::MiddleButton);
    const std::vector<std::string> expected = {
        "down 0 [ Shift Left ] 5,6",     "move [ Left ] 7,8", "click",
        "down 1 [ Alt Ctrl Right ] 1,2", "move [ ] 3,4",      "down 2 [ Middle ] 0,0"};
    EXPECT_EQ(log, expected);
    // An unaccepted press would have travelled on to the parent and been counted there.
    EXPECT_EQ(parent.presses, 0);
}

TEST_F(LabelTest, ClicksOnLeftPressAndReleaseBothOnTheLabel) {
    struct Case {
        const char* what;
        Qt::MouseButton button;
        QPoint releaseAt;
        bool clicks;
    };
    // The label is 50 × 20, so its last pixel is (49, 19). Releasing at x = 50 or y = -1 is just
    // outside and must not click, which pins the edges of the hit area exactly.
    const Case cases[] = {
        {"left, released inside", Qt::LeftButton, {49, 19}, true},
        {"left, released to the right", Qt::LeftButton, {50, 10}, false},
        {"left, released above", Qt::LeftButton, {10, -1}, false},
        {"right, released inside", Qt::RightButton, {10, 10}, false},
    };
    // With the press handler cleared and no moves sent, the log can hold nothing but clicks, so
    // its size is the click count. It also shows that a press copes with an empty handler.
    label->OnMouseDown = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        press(label, {10, 10}, c.button);
        release(label, c.releaseAt, c.button);
        EXPECT_EQ(log.size(), c.clicks ? 1u : 0u);
    }
    log.clear();
    release(label, {10, 10}); // a release without a press on the label
    EXPECT_TRUE(log.empty());
}

// Through the window, as the window system delivers them: once pressed, the label gets the moves
// even outside itself, in its own coordinates, until the button is released.
TEST_F(LabelTest, KeepsGettingMovesWhileTheButtonIsHeld) {
    // The native window, and with it windowHandle(), exists only after the widget has been shown
    // or otherwise created.
    parent.show();
    QWindow* window = parent.windowHandle();
    ASSERT_NE(window, nullptr);
    // Positions are now the window's, and the label starts at (10, 10): (20, 20) becomes 10,10,
    // then (150, 80) becomes 140,70 and (2, 3) becomes -8,-7. The release at that last point is
    // outside the label, so no "click" is expected.
    sendMouse(window, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(window, QEvent::MouseMove, {150, 80}, Qt::NoButton, Qt::LeftButton);
    sendMouse(window, QEvent::MouseMove, {2, 3}, Qt::NoButton, Qt::LeftButton);
    sendMouse(window, QEvent::MouseButtonRelease, {2, 3}, Qt::LeftButton, Qt::NoButton);
    const std::vector<std::string> expected = {"down 0 [ Left ] 10,10", "move [ Left ] 140,70",
                                               "move [ Left ] -8,-7"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(parent.presses, 0);
}

// Presses on every control, and the moves after them, stay there even when nobody handles them;
// only a plain widget passes them on.
TEST(MouseRouting, ControlsKeepTheirPressesAndMoves) {
    struct Case {
        const char* what;
        std::function<QWidget*(QWidget*)> make;
        // 1 when the widget lets events through to its parent, 0 when it keeps them; the expected
        // counts below are multiples of it.
        int passedOn;
    };
    const Case cases[] = {
        {"plain widget", [](QWidget* p) { return new QWidget(p); }, 1},
        {"label without handlers", [](QWidget* p) { return new TLabel(p); }, 0},
        {"picture", [](QWidget* p) { return new TImage(p); }, 0},
        {"gauge", [](QWidget* p) { return new TGauge(p); }, 0},
        {"paint box", [](QWidget* p) { return new TPaintBox(p); }, 0},
        {"track bar", [](QWidget* p) { return new TTrackBar(p); }, 0},
        {"windowed control", [](QWidget* p) { return new TWinControl(p); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh parent for each case starts the counters at zero and deletes the child made for
        // it.
        PressCounter parent;
        QWidget* child = c.make(&parent);
        child->setGeometry(0, 0, 20, 20);
        press(child, {5, 5});
        // The left button is held so that Qt delivers the move even to widgets without mouse
        // tracking; otherwise the plain widget would pass nothing on.
        sendMouse(child, QEvent::MouseMove, {9, 7}, Qt::NoButton, Qt::LeftButton);
        release(child, {9, 7});
        press(child, {5, 5}, Qt::RightButton);
        // Two presses are sent, left and right, but one move: the plain widget must give 2 and 1,
        // every control 0 and 0.
        EXPECT_EQ(parent.presses, 2 * c.passedOn);
        EXPECT_EQ(parent.moves, c.passedOn);
    }
}

// A double click comes as press, release, press, double click, release: it is one click, and the
// next single click is one more.
TEST(MouseRouting, ADoubleClickIsOneClick) {
    struct Case {
        const char* what;
        // The counter is passed by reference because each OnClick keeps a reference to it; it has
        // to outlive the events sent to the child.
        std::function<QWidget*(QWidget*, int&)> make;
    };
    const Case cases[] = {
        {"label",
         [](QWidget* p, int& clicks) {
             auto* label = new TLabel(p);
             label->OnClick = [&clicks] { ++clicks; };
             return label;
         }},
        {"paint box",
         [](QWidget* p, int& clicks) {
             auto* box = new TPaintBox(p);
             box->OnClick = [&clicks] { ++clicks; };
             return box;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget parent;
        int clicks = 0;
        QWidget* child = c.make(&parent, clicks);
        child->setGeometry(0, 0, 20, 20);
        press(child, {5, 5});
        release(child, {5, 5});
        press(child, {5, 5});
        sendMouse(child, QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton, Qt::LeftButton);
        release(child, {5, 5});
        // The first press and release made this click. The second pair encloses a double click
        // event, so its release must not add another.
        EXPECT_EQ(clicks, 1);
        press(child, {5, 5});
        release(child, {5, 5});
        // Whatever held back the click after the double click must end with that release, or this
        // ordinary pair would be lost and the count stay at 1.
        EXPECT_EQ(clicks, 2);
    }
}

TEST(Label, TransparentShowsWhatLiesBeneath) {
    struct Case {
        bool transparent;
        TColor shown;
    };
    for (const Case c : {Case{true, clRed}, Case{false, clGreen}}) {
        SCOPED_TRACE(c.transparent);
        QWidget parent;
        parent.resize(40, 40);
        QPalette red = parent.palette();
        red.setColor(QPalette::Window, QColor::fromRgb(ToRgb32(clRed)));
        parent.setPalette(red);
        // Has the parent paint its red background itself, so there is something definite to see
        // through a transparent label.
        parent.setAutoFillBackground(true);
        TLabel* label = new TLabel(&parent);
        label->setGeometry(10, 10, 20, 20);
        label->SetColor(clGreen);
        label->SetTransparent(c.transparent);
        // grab() renders the parent with its child into a pixmap, so no window has to be shown.
        const QImage image = parent.grab().toImage();
        // The label covers 10 to 29 in both directions: (20, 20) lies within it, while (5, 5) is
        // bare parent and must be red in both cases.
        EXPECT_EQ(FromRgb32(image.pixel(20, 20)), c.shown);
        EXPECT_EQ(FromRgb32(image.pixel(5, 5)), clRed);
    }
}

TEST(Image, ShowsItsPictureAtTopLeftAndCanTakeItsSize) {
    QPixmap picture(3, 2);
    picture.fill(QColor::fromRgb(ToRgb32(clLime)));
    // Auto size may be switched on before or after a picture is present. In the second order
    // SetPicture then gets the same picture again, and the size must still end as the picture's.
    for (const bool pictureFirst : {false, true}) {
        SCOPED_TRACE(pictureFirst);
        TImage image;
        image.resize(10, 10);
        if (pictureFirst)
            image.SetPicture(picture);
        image.SetAutoSize(true);
        image.SetPicture(picture);
        EXPECT_EQ(image.size(), QSize(3, 2));
        // (2, 1) is the last pixel of a 3 × 2 picture, so finding lime there shows that the
        // picture reaches the far corner of the resized widget.
        EXPECT_EQ(FromRgb32(image.grab().toImage().pixel(2, 1)), clLime);
    }
    // Without auto size the widget keeps the 10 × 10 it was given, although the picture is
    // smaller.
    TImage fixed;
    fixed.resize(10, 10);
    fixed.SetPicture(picture);
    EXPECT_EQ(fixed.size(), QSize(10, 10));
}

// The volume slider's settings: 0..50, steps of 1 and 2.
class TrackBarTest : public ::testing::Test {
protected:
    TrackBarTest() {
        bar.SetMax(50);
        bar.SetLineSize(1);
        bar.SetPageSize(2);
        // The handler reads Position() back instead of taking a value, so the tests also prove
        // that the new position is in place before OnChange is raised.
        bar.OnChange = [this] { positions.push_back(bar.Position()); };
    }

    TTrackBar bar;
    std::vector<int> positions; // Position as each OnChange saw it
};

TEST_F(TrackBarTest, ProgramChangesClampAndRaiseNothing) {
    struct Case {
        int position, stored;
    };
    for (const Case c : {Case{7, 7}, Case{80, 50}, Case{-3, 0}, Case{50, 50}}) {
        bar.SetPosition(c.position);
        EXPECT_EQ(bar.Position(), c.stored);
    }
    // The last case left the position at 50, so lowering the maximum must pull it down to 20,
    // again without raising OnChange.
    bar.SetMax(20);
    EXPECT_EQ(bar.Position(), 20);
    EXPECT_TRUE(positions.empty());
}

TEST_F(TrackBarTest, EveryUserChangeRaisesOnChangeWithTheNewPosition) {
    struct Case {
        const char* what;
        std::function<void(TTrackBar&)> act;
        int position;
    };
    // Builds an action that sends one key press. The inner lambda copies k, since it is called
    // after key has returned.
    const auto key = [](Qt::Key k) {
        return [k](TTrackBar& b) {
            QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
            QCoreApplication::sendEvent(&b, &event);
        };
    };
    const Case cases[] = {
        {"line step", [](TTrackBar& b) { b.triggerAction(QSlider::SliderSingleStepAdd); }, 11},
        {"page step", [](TTrackBar& b) { b.triggerAction(QSlider::SliderPageStepSub); }, 8},
        {"right arrow", key(Qt::Key_Right), 11},
        {"page up", key(Qt::Key_PageUp), 12},
        {"end", key(Qt::Key_End), 50},
        {"thumb dragged", [](TTrackBar& b) { b.setSliderDown(true), b.setSliderPosition(33); }, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ends a drag a case may have left open, then puts the bar back to 10, from which the
        // expected values follow: a line step gives 11, a page step back 8, page up 12. The log is
        // cleared last, so it records the action alone.
        bar.setSliderDown(false);
        bar.SetPosition(10);
        positions.clear();
        c.act(bar);
        // The braces make a vector of one element, so this demands exactly one OnChange as well as
        // the right position.
        EXPECT_EQ(positions, std::vector<int>{c.position});
    }
}

TEST(TrackBar, TakesItsSettingsThroughTheMetaObject) {
    TTrackBar bar;
    // setProperty returns true only for a property the class declares. For an unknown name Qt
    // would add a dynamic property and return false, so a misspelt or missing one fails here.
    for (const auto& [name, value] : {std::pair{"Max", QVariant(50)},
                                      {"Position", QVariant(3)},
                                      {"Frequency", QVariant(1)},
                                      {"LineSize", QVariant(1)},
                                      {"PageSize", QVariant(2)},
                                      {"TabStop", QVariant(false)}})
        EXPECT_TRUE(bar.setProperty(name, value)) << name;
    EXPECT_EQ(bar.maximum(), 50);
    EXPECT_EQ(bar.Position(), 3);
    EXPECT_EQ(bar.singleStep(), 1);
    EXPECT_EQ(bar.pageStep(), 2);
    // Setting Frequency must not make tick marks appear.
    EXPECT_EQ(bar.tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(bar.orientation(), Qt::Horizontal);
    // Tests just the Tab bit of the focus policy, which TabStop = false has to clear; focus by
    // mouse is left open.
    EXPECT_FALSE(bar.focusPolicy() & Qt::TabFocus);
}

// "*.*" lists every file, names without a dot too; hiding the read-only box leaves the files free
// to be renamed and deleted in the dialog.
TEST(OpenDialog, AllFilesListsEveryFileAndTheFilesStayWritable) {
    QTemporaryDir dir;
    for (const char* name : {"README", "tone.wav", "notes.txt"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The dialog's owner; like the dialog it outlives the timer callback below, which runs while
    // Execute is still on the stack.
    QWidget owner;
    TOpenDialog open(&owner);
    open.SetFilter("Waveform Audio Files (wav)|*.wav|All files (*.*)|*.*");
    open.SetOptions(TOpenDialog::ofHideReadOnly | TOpenDialog::ofAllowMultiSelect);
    // To Qt the pattern "*.*" demands a dot and would hide README, so the pattern has to become
    // "*" while the label keeps its text. value(1) gives an empty string if the list is too short,
    // which fails the comparison without an out-of-range access.
    EXPECT_EQ(open.NameFilters().value(1), "All files (*.*) (*)");

    // Starts with the value the test rejects, so a callback that did not run cannot pass
    // unnoticed.
    bool readOnly = true;
    QStringList listed[2];
    // Execute blocks until the dialog closes, so the checks are queued beforehand and run in the
    // dialog's own event loop, where Dialog() has something to return.
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = open.Dialog();
        ASSERT_NE(dialog, nullptr);
        readOnly = dialog->testOption(QFileDialog::ReadOnly);
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        dialog->setDirectory(dir.path());
        // Lists what the model currently exposes under the folder, after its name filter. Sorting
        // makes the result independent of the model's order; it is case-sensitive, so README comes
        // before notes.txt.
        const auto names = [&] {
            QStringList shown;
            const QModelIndex folder = model->index(dir.path());
            for (int row = 0; row < model->rowCount(folder); ++row)
                shown << model->fileName(model->index(row, 0, folder));
            shown.sort();
            return shown;
        };
        // QFileSystemModel fills in the background, so each listing is awaited by a file that must
        // appear. README fits the second filter but not the first, so its arrival shows that the
        // change of filter has taken effect.
        const char* awaited[] = {"tone.wav", "README"};
        for (int i : {0, 1}) {
            dialog->selectNameFilter(open.NameFilters()[i]);
            Pump([&] { return names().contains(awaited[i]); });
            listed[i] = names();
        }
        // Closes the dialog as a cancel, which ends the blocking Execute call and makes it return
        // false.
        dialog->reject();
    });
    EXPECT_FALSE(open.Execute());
    EXPECT_FALSE(readOnly);
    EXPECT_EQ(listed[0], QStringList{"tone.wav"});
    EXPECT_EQ(listed[1], (QStringList{"README", "notes.txt", "tone.wav"}));
}

// The skin picture: the places the window's controls rely on.
// Keeps the quit events sent to the application from it, counting them.
class QuitCatcher : public QObject {
public:
    // A filter on the application object sees events for every object in the program, hence the
    // test of watched below. Qt removes the filter when this object is destroyed.
    QuitCatcher() { qApp->installEventFilter(this); }
    int caught = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != qApp || event->type() != QEvent::Quit)
            return false;
        ++caught;
        // Returning true consumes the event, so the application does not act on the quit and the
        // remaining tests can run.
        return true;
    }
};

// What was posted before the wait is handled in it, a quit too (a nested event loop would drop
// that one, and the program would not end after its window closed).
TEST(Application, ProcessMessagesForHandlesWhatIsPendingAQuitToo) {
    // Must exist before the quit is posted and handled, or the event would reach the application.
    QuitCatcher quits;
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    // Qt takes ownership of a posted event, so it is created with new and not deleted here.
    // Neither it nor the timer can run before the wait below starts handling events.
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
    TApplication::ProcessMessagesFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(handled);
    EXPECT_EQ(quits.caught, 1);
}

TEST(SkinPicture, KeepsTheLayoutTheWindowIsBuiltOn) {
    const QImage skin(TONVALE_SOURCE_DIR "/resources/skin.png");
    // A picture that failed to load has size 0 × 0 and stops the test here, before pixels are read
    // at fixed coordinates.
    ASSERT_EQ(skin.size(), QSize(191, 170));
    EXPECT_FALSE(skin.hasAlphaChannel());

    // TColor keeps red in its lowest byte: 0x81 is 129, 0x8A is 138 and 0x9E is 158, the reverse
    // of the usual RGB notation.
    constexpr TColor kLine = 0x9E8A81;  // RGB 129, 138, 158
    constexpr TColor kShade = 0x624E46; // RGB 70, 78, 98
    struct Area {
        const char* what;
        int x0, y0, x1, y1; // both corners included
        TColor colour;
    };
    // Neighbouring areas meet without a gap. Across the upper panel: line at 6, cell 7 to 84,
    // divider 85, cell 86 to 102, divider 103, cell 104 to 182, line at 183. Moving one edge means
    // changing the entries on both sides of it.
    const Area areas[] = {
        {"frame x=1", 1, 1, 1, 167, kLine},
        {"frame x=189", 189, 1, 189, 167, kLine},
        {"frame y=1", 1, 1, 189, 1, kLine},
        {"frame y=167", 1, 167, 189, 167, kLine},
        {"shade x=2", 2, 2, 2, 166, kShade},
        {"shade x=188", 188, 2, 188, 166, kShade},
        {"shade y=2", 2, 2, 188, 2, kShade},
        {"shade y=168", 1, 168, 189, 168, kShade},
        {"panel top y=16", 6, 16, 183, 16, kLine},
        {"panel left x=6", 6, 16, 6, 141, kLine},
        {"panel right x=183", 183, 16, 183, 141, kLine},
        {"panel bottom y=139", 6, 139, 183, 139, kLine},
        {"between the bottom lines", 7, 140, 182, 140, clBlack},
        {"panel bottom y=141", 6, 141, 183, 141, kLine},
        {"divider x=85", 85, 17, 85, 66, kLine},
        {"divider x=103", 103, 17, 103, 66, kLine},
        {"left cell", 7, 17, 84, 66, clBlack},
        {"middle cell", 86, 17, 102, 66, clBlack},
        {"right cell", 104, 17, 182, 66, clBlack},
        {"rule y=67", 7, 67, 182, 67, kLine},
        {"between the rules", 7, 68, 182, 68, clBlack},
        {"rule y=69", 7, 69, 182, 69, kLine},
        {"strip behind the paint box", 7, 71, 182, 138, clBlack},
        {"bottom strip right of the button", 41, 143, 187, 166, clBlack},
        {"bottom strip left of the button", 3, 143, 14, 166, clBlack},
    };
    // The assertion ends the test at the first wrong pixel, so a shifted picture gives one message
    // instead of thousands.
    for (const Area& a : areas)
        for (int y = a.y0; y <= a.y1; ++y)
            for (int x = a.x0; x <= a.x1; ++x)
                ASSERT_EQ(FromRgb32(skin.pixel(x, y)), a.colour)
                    << a.what << " at " << x << ", " << y;

    // The two title rules need only differ from black, at every one of the 191 columns, frame
    // included; their exact colours are left free.
    for (int x = 0; x < 191; ++x) {
        EXPECT_NE(FromRgb32(skin.pixel(x, 4)), clBlack) << "title rule y=4 at " << x;
        EXPECT_NE(FromRgb32(skin.pixel(x, 14)), clBlack) << "title rule y=14 at " << x;
    }
}

TEST(SkinPicture, CloseCrossIsYellowOnItsDiagonalsAndBlackOffThem) {
    const QImage skin(TONVALE_SOURCE_DIR "/resources/skin.png");
    ASSERT_FALSE(skin.isNull());
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) {
            // The cross fills a 7 × 7 box from (180, 6) to (186, 12). i == j is the falling
            // diagonal and i + j == 6 the rising one; they meet at i = j = 3, which is (183, 9).
            const bool onDiagonal = i == j || i + j == 6;
            EXPECT_EQ(FromRgb32(skin.pixel(180 + i, 6 + j)), onDiagonal ? clYellow : clBlack)
                << "at " << 180 + i << ", " << 6 + j;
        }
}

TEST(SkinPicture, OpenButtonIsRaisedGreyWithAYellowFolder) {
    const QImage skin(TONVALE_SOURCE_DIR "/resources/skin.png");
    ASSERT_FALSE(skin.isNull());
    int yellow = 0;
    // The button spans 26 × 16 pixels, exactly the columns 15 to 40 left free between the two
    // black bottom strips of the layout test.
    for (int y = 147; y <= 162; ++y)
        for (int x = 15; x <= 40; ++x) {
            const TColor c = FromRgb32(skin.pixel(x, y));
            EXPECT_NE(c, clBlack) << "at " << x << ", " << y;
            // The comparison adds 1 for a yellow pixel and 0 for any other. The count is only
            // required to exceed 50 of the 416, so the folder's exact shape may change.
            yellow += c == clYellow;
        }
    EXPECT_GT(yellow, 50);
    EXPECT_EQ(FromRgb32(skin.pixel(15, 147)), clWhite);   // lit top-left edge
    EXPECT_EQ(FromRgb32(skin.pixel(40, 162)), 0x404040u); // shaded bottom-right edge
}

} // namespace
