#include "platform/widgets/CustomControl.h"

#include "platform/widgets/ScreenBatch.h"

#include <QPainter>

namespace platform {

// The surface covers the whole control, so Qt need neither clear the background nor keep what
// lies behind it: without both attributes every repaint would flash the background first.
TCustomControl::TCustomControl(QWidget* owner) : TWinControl(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

TCanvas& TCustomControl::Canvas() {
    FitSurface();
    return fSurface.Canvas();
}

// The surface follows the control's size; the pixels it gains take the control's colour.
void TCustomControl::FitSurface() {
    const int oldWidth = fSurface.Width(), oldHeight = fSurface.Height();
    if (oldWidth == width() && oldHeight == height())
        return;
    fSurface.SetSize(width(), height());
    if (fSurface.Image().isNull())
        return;
    QPainter painter(&fSurface.Image());
    const QColor color = QColor::fromRgb(ToRgb32(fColor));
    if (width() > oldWidth)
        painter.fillRect(oldWidth, 0, width() - oldWidth, height(), color);
    if (height() > oldHeight)
        painter.fillRect(0, oldHeight, width(), height() - oldHeight, color);
}

// The surface is painted at once; the screen gets it together with whatever else changed while the
// same message was handled (or with the window's next update), rather than in a flush of its own.
void TCustomControl::PaintNow() {
    Paint();
    if (!isVisible())
        return;
    fSurfaceCurrent = true;
    ScreenBatch::Show(this, fSurface.Image());
}

// A surface painted since the last paint event is shown as it is, unless the control changed size
// since (Paint() then sizes the surface anew).
void TCustomControl::paintEvent(QPaintEvent*) {
    const bool sized = fSurface.Width() == width() && fSurface.Height() == height();
    FitSurface();
    if (!fSurfaceCurrent || !sized)
        Paint();
    fSurfaceCurrent = false;
    QPainter(this).drawImage(0, 0, fSurface.Image());
}

} // namespace platform
