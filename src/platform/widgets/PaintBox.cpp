#include "platform/widgets/PaintBox.h"

#include "platform/widgets/Application.h"
#include "platform/widgets/ScreenBatch.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

// What is drawn through the canvas stays on the surface, and each drawing operation asks for it to
// be shown.
TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoMousePropagation);
    fSurface.Canvas().OnChange = [this] { Drawn(); };
}

// From the first drawing on, the surface covers the box and nothing behind it need be painted.
void TPaintBox::Drawn() {
    if (!fDrawn) {
        fDrawn = true;
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    ScreenBatch::Show(this, fSurface.Image());
}

TCanvas& TPaintBox::Canvas() {
    fSurface.SetSize(width(), height());
    return fSurface.Canvas();
}

void TPaintBox::paintEvent(QPaintEvent*) {
    if (!fDrawn)
        return;
    fSurface.SetSize(width(), height());
    QPainter(this).drawImage(0, 0, fSurface.Image());
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        fPressed = true;
}

// A click is a left press and release both on the box, as with a button.
void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
    const bool clicked = fPressed && event->button() == Qt::LeftButton &&
                         rect().contains(event->position().toPoint());
    fPressed = false;
    if (clicked && OnClick)
        CallHandler(OnClick);
}

// Its press came just before (or, with some window systems, in its place) and armed a click;
// the release that follows ends the double click, not a click.
void TPaintBox::mouseDoubleClickEvent(QMouseEvent*) {
    fPressed = false;
}

} // namespace platform
