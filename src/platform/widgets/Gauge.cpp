#include "platform/widgets/Gauge.h"

#include "platform/widgets/ScreenBatch.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

// It handles no mouse events, yet keeps them from the window beneath, as every control does.
TGauge::TGauge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoMousePropagation);
}

template <typename T> void TGauge::SetLook(T& field, T value) {
    if (field == value)
        return;
    field = value;
    ForgetFaces();
    Invalidate();
}

void TGauge::SetKind(TGaugeKind value) {
    SetLook(fKind, value);
}
void TGauge::SetColor(TColor value) {
    SetLook(fColor, value);
}
void TGauge::SetBackColor(TColor value) {
    SetLook(fBackColor, value);
}
void TGauge::SetForeColor(TColor value) {
    SetLook(fForeColor, value);
}
void TGauge::SetShowText(bool value) {
    SetLook(fShowText, value);
}

void TGauge::SetMinValue(int value) {
    SetRange(value, fMaxValue);
}
void TGauge::SetMaxValue(int value) {
    SetRange(fMinValue, value);
}

void TGauge::SetRange(int minValue, int maxValue) {
    fMinValue = minValue;
    fMaxValue = maxValue;
    SetProgress(fProgress);
}

void TGauge::SetProgress(int value) {
    fProgress = std::max(std::min(value, fMaxValue), fMinValue);
    // 64-bit, so that wide ranges cannot overflow the scaling by 100.
    const long long range = static_cast<long long>(fMaxValue) - fMinValue;
    const int percent =
        range > 0
            ? static_cast<int>(100LL * (fProgress - static_cast<long long>(fMinValue)) / range)
            : 0;
    if (percent == fPercent)
        return;
    fPercent = percent;
    Invalidate();
}

void TGauge::Invalidate() {
    ++fRepaintRequests;
    ComposeFace();
    ScreenBatch::Show(this, fFace);
}

void TGauge::paintEvent(QPaintEvent*) {
    ComposeFace();
    QPainter painter(this);
    painter.drawImage(0, 0, fFace);
}

void TGauge::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        ForgetFaces();
    QWidget::changeEvent(event);
}

void TGauge::ForgetFaces() {
    fPlain = QImage();
    fShownMarks = nullptr;
    for (auto& marks : fMarks)
        marks.reset();
}

// The plain face with the current percentage's marks over it: the marks shown last make way for
// the plain face again, then the new ones are laid over it. A new size or look means a new plain
// face and new marks.
void TGauge::ComposeFace() {
    if (size().isEmpty()) {
        ForgetFaces();
        fFace = QImage();
        return;
    }
    if (fPlain.size() != size()) {
        ForgetFaces();
        fPlain = QImage(size(), QImage::Format_RGB32);
        DrawPlainFace(fPlain);
        fFace = fPlain.copy();
    }
    auto& marks = fMarks[fPercent];
    if (!marks)
        marks = MarksOf(fPercent);
    const auto* plain = reinterpret_cast<const QRgb*>(fPlain.constBits());
    auto* pixels = reinterpret_cast<QRgb*>(fFace.bits());
    if (fShownMarks)
        for (const TPixel& pixel : *fShownMarks)
            pixels[pixel.Index] = plain[pixel.Index];
    for (const TPixel& pixel : *marks)
        pixels[pixel.Index] = pixel.Color;
    fShownMarks = &*marks;
}

// The pixels where the needle and letters of that percentage change the plain face.
TGauge::TMarks TGauge::MarksOf(int percent) const {
    QImage marked = fPlain.copy();
    DrawMarks(marked, percent);
    const auto* plain = reinterpret_cast<const QRgb*>(fPlain.constBits());
    const auto* drawn = reinterpret_cast<const QRgb*>(marked.constBits());
    TMarks marks;
    for (int i = 0; i < marked.width() * marked.height(); ++i)
        if (drawn[i] != plain[i])
            marks.push_back({i, drawn[i]});
    return marks;
}

void TGauge::DrawPlainFace(QImage& face) const {
    face.fill(ToRgb32(fColor));
    if (fKind != gkNeedle)
        return;
    const TDial dial = DialOf();
    if (dial.Radius < 2)
        return;
    const QPointF pivot(dial.CentreX + 0.5, dial.DiameterY + 0.5);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(ToRgb32(fBackColor)));
    painter.setClipRect(0, 0, width(), dial.DiameterY + 1);
    painter.drawEllipse(pivot, dial.Radius + 0.5, dial.Radius + 0.5);
    painter.setClipping(false);
    painter.fillRect(dial.CentreX - dial.Radius, dial.DiameterY + 1, 2 * dial.Radius + 1, 1,
                     QColor::fromRgb(ToRgb32(fForeColor)));
}

// The disc's bottom row is its diameter; the base line runs beneath it, and the needle turns about
// the middle of the base line.
TGauge::TDial TGauge::DialOf() const {
    const int diameterY = height() - 3;
    return {width() / 2, diameterY, std::min((width() - 3) / 2, diameterY - 2)};
}

void TGauge::DrawMarks(QImage& face, int percent) const {
    if (fKind == gkNeedle)
        DrawNeedle(face, percent);
    if (fShowText)
        DrawText(face, percent);
}

// A crisp needle over the plain face: antialiasing washes out the nearly flat ones.
void TGauge::DrawNeedle(QImage& face, int percent) const {
    const TDial dial = DialOf();
    if (dial.Radius < 2 || percent < 1)
        return;
    const double angle = std::numbers::pi * (100 - percent) / 100.0;
    const double length = dial.Radius - 2;
    const QPoint pivot(dial.CentreX, dial.DiameterY + 1);
    const QPoint tip(pivot.x() + static_cast<int>(std::lround(length * std::cos(angle))),
                     pivot.y() - static_cast<int>(std::lround(length * std::sin(angle))));
    QPainter painter(&face);
    painter.setPen(QColor::fromRgb(ToRgb32(fForeColor)));
    painter.drawLine(pivot, tip);
}

// The letters are drawn as a mask without antialiasing; every pixel under the mask is inverted.
void TGauge::DrawText(QImage& face, int percent) const {
    QImage mask(face.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QFont letters = font();
        letters.setStyleStrategy(QFont::NoAntialias);
        QPainter painter(&mask);
        painter.setFont(letters);
        painter.setPen(Qt::white);
        painter.drawText(mask.rect(), Qt::AlignCenter, QString::number(percent) + u'%');
    }
    for (int y = 0; y < face.height(); ++y) {
        const auto* letters = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        auto* pixels = reinterpret_cast<QRgb*>(face.scanLine(y));
        for (int x = 0; x < face.width(); ++x)
            if (qAlpha(letters[x]) != 0)
                pixels[x] ^= 0x00FFFFFFu;
    }
}

} // namespace platform
