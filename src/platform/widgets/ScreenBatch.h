// Showing the surfaces that controls paint themselves without a repaint pass of Qt's. While a
// batch is open (the handling of one posted message, such as one captured buffer), a control that
// has painted its surface asks to have it shown; when the batch closes, each surface asked for is
// copied into its window's backing store and each window flushed once, so the screen gets one
// update per message; the window system is sent nothing when no surface changed. Outside a batch,
// or while the window cannot take it (hidden, not exposed, updates off), the control is updated the
// usual way and Qt repaints it.
// Qt's own repaints (exposure, resizing) still go through the controls' paintEvent, which shows
// the same surface.
// Once the controls and their places have been seen, showing allocates nothing of its own; what
// the window system does inside its backing store is its own affair.
#pragma once

#include <QPoint>
#include <QRect>

#include <span>

class QImage;
class QPaintDevice;
class QWidget;

namespace platform {

class ScreenBatch {
public:
    ScreenBatch();
    ~ScreenBatch();
    ScreenBatch(const ScreenBatch&) = delete;
    ScreenBatch& operator=(const ScreenBatch&) = delete;

    // `surface` is the control's face, drawn at its origin; it must stay alive with the control.
    static void Show(QWidget* control, const QImage& surface);

    // The smallest rectangle of `area` (device coordinates) outside which `surface`, drawn at
    // `origin`, would leave the device's pixels as they are; empty when it would change nothing;
    // all of `area` when the pixels cannot be compared one to one (a scaled device, other formats).
    static QRect ChangedPart(const QImage& surface, QPoint origin, QRect area,
                             const QPaintDevice& device);
    // Puts `surface`, drawn at `origin`, on the device within the rectangles `where` (which do
    // not overlap) and nowhere else.
    static void Draw(const QImage& surface, QPoint origin, std::span<const QRect> where,
                     QPaintDevice& device);

    // If set, called with true just before each call into a window's backing store (beginning and
    // ending a paint, flushing) and with false just after it, so that what the window system does
    // there can be told apart from the batch's own work.
    static void (*StoreCalls)(bool inside);
};

} // namespace platform
