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

void TCustomControl::PaintNow() {
    if (isVisible())
        repaint();
    else
        Paint();
}

void TCustomControl::paintEvent(QPaintEvent*) {
    fSurface.SetSize(width(), height());
    Paint();
    QPainter(this).drawImage(0, 0, fSurface.Image());
}

} // namespace platform
