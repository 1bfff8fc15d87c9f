#include "VuUnit.h"

#include "Rounding.h"
#include "VuMeter.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Gauge.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/PaintBox.h"
#include "platform/widgets/SystemMove.h"
#include "platform/widgets/TrackBar.h"
#include "ui_VuUnit.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

using namespace platform;

TVuForm* VuForm = nullptr;

namespace {

// The form is laid out for "MS Sans Serif", which Linux desktops lack. The program ships DejaVu
// Sans and uses it in its place, so that its letters are the same on every machine.
void UseShippedFont() {
    static const bool loaded = [] {
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/DejaVuSans.ttf"));
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
        return true;
    }();
    (void)loaded;
}

} // namespace

// FormCreate is a handler like any other: its error goes to the error box, and the window carries
// on without what it could not set up.
TVuForm::TVuForm(QWidget* parent) : QWidget(parent), FUi(new Ui::TVuForm) {
    UseShippedFont();
    CreateComponents();
    BindEvents();
    CallHandler([this] { FormCreate(this); });
}

// The window's own clean-up runs first; the components go with the QWidget afterwards, the
// meter's capture among them.
TVuForm::~TVuForm() {
    FormDestroy(this);
    delete FUi;
}

// The form description creates the components in order, places them and applies their settings;
// the timer and the open dialog, which are not widgets, follow.
void TVuForm::CreateComponents() {
    FUi->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    Image1 = FUi->Image1;
    CloseBtn = FUi->CloseBtn;
    MoveLabel = FUi->MoveLabel;
    Meter1 = FUi->Meter1;
    Meter2 = FUi->Meter2;
    PaintBox = FUi->PaintBox;
    OpenBtn = FUi->OpenBtn;
    VolumeBar = FUi->VolumeBar;
    VuMeter1 = FUi->VuMeter1;

    TestTimer = new QTimer(this);
    TestTimer->setInterval(1000);
    TestTimer->start();
    CreateOpenDialog();
}

void TVuForm::BindEvents() {
    CloseBtn->OnClick = [this] { CloseBtnClick(CloseBtn); };
    MoveLabel->OnMouseDown = [this](TMouseButton button, TShiftState shift, int x, int y) {
        FormMouseDown(MoveLabel, button, shift, x, y);
    };
    MoveLabel->OnMouseMove = [this](TShiftState shift, int x, int y) {
        FormMouseMove(MoveLabel, shift, x, y);
    };
    PaintBox->OnClick = [this] { PaintBoxClick(PaintBox); };
    OpenBtn->OnClick = [this] { OpenBtnClick(OpenBtn); };
    VolumeBar->OnChange = [this] { VolumeBarChange(VolumeBar); };
    VuMeter1->OnBufferFilled = [this](void* buffer, std::int32_t& size, QObject* sender) {
        VuMeter1BufferFilled(buffer, size, sender);
    };
    VuMeter1->OnVuInput = [this](double left, double right, QObject* sender) {
        VuMeter1VuInput(left, right, sender);
    };
    connect(TestTimer, &QTimer::timeout, this,
            [this] { CallHandler([this] { TestTimerTimer(TestTimer); }); });
}

int TVuForm::FontPixelSize() const {
    return font().pixelSize();
}

void TVuForm::SetFontPixelSize(int value) {
    QFont letters = font();
    letters.setPixelSize(value);
    setFont(letters);
}

void TVuForm::FormCreate(QObject*) {
    MediaStartUp();
}

void TVuForm::FormDestroy(QObject*) {
    MediaCleanUp();
}

// The window is centred on the screen when it is first shown.
void TVuForm::showEvent(QShowEvent* event) {
    if (!FCentred && screen()) {
        FCentred = true;
        move(screen()->geometry().center() - rect().center());
    }
    QWidget::showEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Dragging: a left press on the title (or the window's own surface) notes where the pointer is,
// and every move while the button is held shifts the window so the pointer is there again.

void TVuForm::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (const auto button = MouseButtonOf(event->button()))
        CallHandler([&] {
            FormMouseDown(this, *button, ShiftStateOf(event->buttons(), event->modifiers()), at.x(),
                          at.y());
        });
}

void TVuForm::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    CallHandler([&] {
        FormMouseMove(this, ShiftStateOf(event->buttons(), event->modifiers()), at.x(), at.y());
    });
}

void TVuForm::FormMouseDown(QObject*, TMouseButton, TShiftState Shift, int X, int Y) {
    if (!Shift.Contains(ssLeft))
        return;
    FDragX = X;
    FDragY = Y;
    // A Wayland window cannot place itself: the compositor moves it for the same gesture.
    StartSystemMove(*this);
}

void TVuForm::FormMouseMove(QObject*, TShiftState Shift, int X, int Y) {
    if (!Shift.Contains(ssLeft))
        return;
    move(x() + X - FDragX, y());
    move(x(), y() + Y - FDragY);
}

void TVuForm::CloseBtnClick(QObject*) {
    close();
}

void TVuForm::PaintBoxClick(QObject*) {
    FDrawMode = FDrawMode + 1;
    if (FDrawMode == 4)
        FDrawMode = 0;
}

// ---------------------------------------------------------------------------------------------
// Each captured buffer: the input-peak memory, the two gauges, then the picture of the mode.

void TVuForm::VuMeter1VuInput(double ChLeft, double ChRight, QObject*) {
    const int mean = Round((ChLeft + ChRight) * 0.5 * 100);
    if (FInputPeak < mean)
        FInputPeak = mean;
    Meter1->SetProgress(Round(ChLeft * 100));
    Meter2->SetProgress(Round(ChRight * 100));
    DrawStep();
}

void TVuForm::DrawStep() {
    switch (FDrawMode) {
    case 0:
        DrawSpec();
        break;
    case 1:
        DrawScope1();
        break;
    case 2:
        DrawScope2();
        break;
    case 3:
        DrawShow();
        break;
    }
}
