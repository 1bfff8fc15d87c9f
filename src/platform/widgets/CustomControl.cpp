#include "platform/widgets/CustomControl.h"

#include <QPainter>

namespace platform {

// The surface covers the whole control, so Qt need neither clear the background nor keep what
// lies behind it: without both attributes every repaint would flash the background first.
TCustomControl::TCustomControl(QWidget* owner) : TWinControl(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

TCanvas& TCustomControl::Canvas() {
    fSurface.SetSize(width(), height());
    return fSurface.Canvas();
}

// The surface is painted at once; the screen gets it with the window's next update, together with
// whatever else changed meanwhile, rather than in a flush of its own.
void TCustomControl::PaintNow() {
    Paint();
    if (!isVisible())
        return;
    fSurfaceCurrent = true;
    update();
}

// A surface painted since the last paint event is shown as it is, unless the control changed size
// since (Paint() then sizes the surface anew).
void TCustomControl::paintEvent(QPaintEvent*) {
    const bool sized = fSurface.Width() == width() && fSurface.Height() == height();
    fSurface.SetSize(width(), height());
    if (!fSurfaceCurrent || !sized)
        Paint();
    fSurfaceCurrent = false;
    QPainter(this).drawImage(0, 0, fSurface.Image());
}

} // namespace platform
