/*
 * Both setters store their value and refit the widget through FitToPicture(); painting reads only
 * the stored pixmap.
 */
#include "platform/widgets/Image.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QPixmap& value) {
    fPicture = value;
    FitToPicture();
    // A picture of the same size causes no resize, so the repaint is requested here.
    update();
}

void TImage::SetAutoSize(bool value) {
    fAutoSize = value;
    FitToPicture();
}

void TImage::FitToPicture() {
    // A null picture is 0 x 0; the control keeps its present size instead.
    if (fAutoSize && !fPicture.isNull())
        resize(fPicture.size());
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, fPicture);
}

void TImage::mousePressEvent(QMouseEvent* event) {
    // QWidget's own handler would ignore the press, passing it to the parent.
    event->accept();
}
void TImage::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}
void TImage::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace platform
