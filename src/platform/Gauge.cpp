/*
 * Paints a progress gauge whose face depends on the whole percentage, not on the raw progress.
 * Setters store a value and request a repaint only when the picture would change; changes to the
 * limits pass through SetProgress, which clamps and recomputes fPercent. Painting composes the
 * face in fFace, with background first, then needle, then text, and copies it to the widget in one
 * step.
 */
#include "Gauge.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
    // Qt then leaves the background unerased, so paintEvent must cover every pixel; drawFace
    // ensures this by filling an image of the widget's full size.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

template <typename T> void TGauge::setLook(T& field, T value) {
    if (field == value)
        return;
    field = value;
    Invalidate();
}

void TGauge::SetKind(TGaugeKind value) {
    setLook(fKind, value);
}
void TGauge::SetColor(TColor value) {
    setLook(fColor, value);
}
void TGauge::SetBackColor(TColor value) {
    setLook(fBackColor, value);
}
void TGauge::SetForeColor(TColor value) {
    setLook(fForeColor, value);
}
void TGauge::SetShowText(bool value) {
    setLook(fShowText, value);
}

void TGauge::SetMinValue(int value) {
    setRange(value, fMaxValue);
}
void TGauge::SetMaxValue(int value) {
    setRange(fMinValue, value);
}

void TGauge::setRange(int minValue, int maxValue) {
    fMinValue = minValue;
    fMaxValue = maxValue;
    // Clamps the stored progress to the new limits; a value cut here does not come back when the
    // range widens again.
    SetProgress(fProgress);
}

void TGauge::SetProgress(int value) {
    // With crossed limits this order yields fMinValue, and the percentage below becomes 0.
    fProgress = std::max(std::min(value, fMaxValue), fMinValue);
    // 64-bit, so that wide ranges cannot overflow the scaling by 100.
    const long long range = static_cast<long long>(fMaxValue) - fMinValue;
    // The division truncates: progress 2 in the range 0 to 3 gives 200 / 3 = 66.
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
    update();
}

void TGauge::paintEvent(QPaintEvent*) {
    drawFace();
    QPainter painter(this);
    painter.drawImage(0, 0, fFace);
}

void TGauge::drawFace() {
    if (fFace.size() != size())
        fFace = QImage(size(), QImage::Format_RGB32);
    fFace.fill(toRgb32(fColor));
    if (fKind == gkNeedle)
        drawNeedleFace();
    // Text comes last because it inverts the pixels already drawn.
    if (fShowText)
        drawText();
}

// The disc's bottom row is its diameter; the needle turns about the middle of that row, and the
// base line runs beneath it, so a needle at 0 % or 100 % still shows against the disc.
void TGauge::drawNeedleFace() {
    const int centreX = width() / 2;
    const int diameterY = height() - 3;
    const int radius = std::min((width() - 3) / 2, diameterY - 2);
    if (radius < 2)
        return;
    const QPointF pivot(centreX + 0.5, diameterY + 0.5);
    const QColor foreColor = QColor::fromRgb(toRgb32(fForeColor));

    QPainter painter(&fFace);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(toRgb32(fBackColor)));
    // Cuts the full circle down to its upper half, diameter row included.
    painter.setClipRect(0, 0, width(), diameterY + 1);
    painter.drawEllipse(pivot, radius + 0.5, radius + 0.5);
    painter.setClipping(false);
    painter.fillRect(centreX - radius, diameterY + 1, 2 * radius + 1, 1, foreColor);

    if (fPercent < 1)
        return;
    // A crisp needle: antialiasing washes out the nearly flat ones.
    const double angle = std::numbers::pi * (100 - fPercent) / 100.0;
    // The angle runs from pi (left) down to 0 (right). In a 100 x 60 widget the pivot is (50, 57)
    // and the radius 48, so 25 % gives length 46 and tip (17, 24).
    const double length = radius - 2;
    const QPoint tip(centreX + static_cast<int>(std::lround(length * std::cos(angle))),
                     diameterY - static_cast<int>(std::lround(length * std::sin(angle))));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(foreColor);
    painter.drawLine(QPoint(centreX, diameterY), tip);
}

// The letters are drawn as a mask without antialiasing; every pixel under the mask is inverted.
void TGauge::drawText() {
    if (fTextMask.size() != size())
        fTextMask = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    fTextMask.fill(Qt::transparent);
    {
        // The block ends the painter before the mask's pixels are read.
        QFont letters = font();
        letters.setStyleStrategy(QFont::NoAntialias);
        QPainter painter(&fTextMask);
        painter.setFont(letters);
        painter.setPen(Qt::white);
        painter.drawText(fTextMask.rect(), Qt::AlignCenter, QString::number(fPercent) + u'%');
    }
    for (int y = 0; y < fFace.height(); ++y) {
        const auto* mask = reinterpret_cast<const QRgb*>(fTextMask.constScanLine(y));
        auto* face = reinterpret_cast<QRgb*>(fFace.scanLine(y));
        // The XOR flips the three colour bytes and leaves the top byte alone.
        for (int x = 0; x < fFace.width(); ++x)
            if (qAlpha(mask[x]) != 0)
                face[x] ^= 0x00FFFFFFu;
    }
}

} // namespace platform
