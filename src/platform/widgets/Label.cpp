#include "platform/widgets/Label.h"

#include "platform/widgets/Application.h"

#include <QMouseEvent>

namespace platform {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Moves are reported with no button held too, as the window's own moves are.
    setMouseTracking(true);
    ApplyColors();
}

void TLabel::SetTransparent(bool value) {
    fTransparent = value;
    ApplyColors();
}

void TLabel::SetColor(TColor value) {
    fColor = value;
    ApplyColors();
}

void TLabel::SetFontColor(TColor value) {
    fFontColor = value;
    ApplyColors();
}

void TLabel::ApplyColors() {
    QPalette colors = palette();
    colors.setColor(QPalette::Window, QColor::fromRgb(ToRgb32(fColor)));
    colors.setColor(QPalette::WindowText, QColor::fromRgb(ToRgb32(fFontColor)));
    setPalette(colors);
    setAutoFillBackground(!fTransparent);
    update();
}

void TLabel::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton)
        fClicking = true;
    const std::optional<TMouseButton> button = MouseButtonOf(event->button());
    if (button && OnMouseDown) {
        const QPoint at = event->position().toPoint();
        CallHandler([&] {
            OnMouseDown(*button, ShiftStateOf(event->buttons(), event->modifiers()), at.x(),
                        at.y());
        });
    }
}

void TLabel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (OnMouseMove) {
        const QPoint at = event->position().toPoint();
        CallHandler([&] {
            OnMouseMove(ShiftStateOf(event->buttons(), event->modifiers()), at.x(), at.y());
        });
    }
}

// A click is a left press and release both on the label.
void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const bool clicked = fClicking && rect().contains(event->position().toPoint());
    fClicking = false;
    if (clicked && OnClick)
        CallHandler(OnClick);
}

// The press just before it has been reported and armed a click; the release that follows ends the
// double click, not a click.
void TLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    fClicking = false;
}

} // namespace platform
