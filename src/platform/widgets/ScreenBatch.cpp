#include "platform/widgets/ScreenBatch.h"

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace platform {

int ScreenBatch::sDepth = 0;
std::vector<ScreenBatch::Shown> ScreenBatch::sShown;

ScreenBatch::ScreenBatch() {
    ++sDepth;
}

ScreenBatch::~ScreenBatch() {
    if (--sDepth == 0)
        ShowAll();
}

void ScreenBatch::Show(QWidget* control, const QImage& surface) {
    if (sDepth == 0 || !OnScreen(control))
        return control->update();
    const bool listed =
        std::ranges::any_of(sShown, [&](const Shown& s) { return s.Control == control; });
    if (!listed)
        sShown.push_back({control, &surface, QRegion()});
}

bool ScreenBatch::OnScreen(const QWidget* control) {
    const QWindow* window = control->window()->windowHandle();
    return control->isVisible() && control->updatesEnabled() && window && window->isExposed() &&
           control->window()->backingStore();
}

// Windows in the order their first control asked; each is shown once.
void ScreenBatch::ShowAll() {
    for (std::size_t i = 0; i < sShown.size(); ++i) {
        if (QWidget* control = sShown[i].Control)
            ShowWindow(control->window());
    }
    sShown.clear();
}

// Every listed control of `window` still on screen, clipped to what of it is visible and to where
// its surface differs from what the window shows, painted into the backing store and flushed in
// one go; then the window's controls are done.
void ScreenBatch::ShowWindow(QWidget* window) {
    QRegion visible;
    for (Shown& shown : sShown)
        if (Of(shown, window)) {
            shown.Visible = OnScreen(shown.Control) ? shown.Control->visibleRegion().translated(
                                                          shown.Control->mapTo(window, QPoint()))
                                                    : QRegion();
            visible += shown.Visible;
        }
    if (!visible.isEmpty()) {
        QBackingStore* store = window->backingStore();
        store->beginPaint(visible);
        const QRegion changed = PaintChanges(window, *store->paintDevice());
        store->endPaint();
        if (!changed.isEmpty())
            store->flush(changed, window->windowHandle());
    }
    for (Shown& shown : sShown)
        if (Of(shown, window))
            shown.Control = nullptr;
}

bool ScreenBatch::Of(const Shown& shown, const QWidget* window) {
    return shown.Control && shown.Control->window() == window;
}

// Paints each listed control of `window` where its surface differs from `device`; gives where.
QRegion ScreenBatch::PaintChanges(QWidget* window, QPaintDevice& device) {
    QRegion changed;
    QPainter painter(&device);
    for (Shown& shown : sShown) {
        if (!Of(shown, window) || shown.Visible.isEmpty())
            continue;
        const QPoint origin = shown.Control->mapTo(window, QPoint());
        shown.Visible &= ChangedPart(*shown.Surface, origin, shown.Visible.boundingRect(), device);
        if (shown.Visible.isEmpty())
            continue;
        painter.setClipRegion(shown.Visible);
        painter.drawImage(origin, *shown.Surface);
        changed += shown.Visible;
    }
    return changed;
}

// An unchanged surface costs the screen nothing, a changing needle or bar little.
QRect ScreenBatch::ChangedPart(const QImage& surface, QPoint origin, QRect area,
                               const QPaintDevice& device) {
    if (device.devType() != QInternal::Image || surface.format() != QImage::Format_RGB32)
        return area;
    const auto& shown = static_cast<const QImage&>(device);
    if (shown.devicePixelRatio() != 1.0 || (shown.format() != QImage::Format_RGB32 &&
                                            shown.format() != QImage::Format_ARGB32_Premultiplied))
        return area;
    area &= shown.rect() & QRect(origin, surface.size());
    int top = area.bottom() + 1, bottom = area.top() - 1;
    int left = area.right() + 1, right = area.left() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* now = reinterpret_cast<const QRgb*>(shown.constScanLine(y)) + area.left();
        const auto* next = reinterpret_cast<const QRgb*>(surface.constScanLine(y - origin.y())) +
                           (area.left() - origin.x());
        if (std::equal(now, now + area.width(), next))
            continue;
        top = std::min(top, y);
        bottom = y;
        int first = 0, last = area.width() - 1;
        while (now[first] == next[first])
            ++first;
        while (now[last] == next[last])
            --last;
        left = std::min(left, area.left() + first);
        right = std::max(right, area.left() + last);
    }
    return top <= bottom ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect();
}

} // namespace platform
