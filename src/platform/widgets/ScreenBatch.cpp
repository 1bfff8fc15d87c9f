#include "platform/widgets/ScreenBatch.h"

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace platform {

namespace {

// The device as an image whose pixels are the window's, one to one; null if it is not one.
template <typename Device> auto* UnscaledImage(Device& device) {
    using Image = std::conditional_t<std::is_const_v<Device>, const QImage, QImage>;
    Image* image = device.devType() == QInternal::Image ? static_cast<Image*>(&device) : nullptr;
    return image && image->devicePixelRatio() == 1.0 ? image : nullptr;
}

// A control asked to be shown, with its surface.
struct Shown {
    QPointer<QWidget> Control;
    const QImage* Surface;
    QPoint Origin;   // in the window, as it is shown
    QRegion Visible; // in window coordinates
};

// The UI thread's open batches and the controls they were asked to show; the list keeps its
// capacity from one batch to the next.
struct Batches {
    int Depth = 0;
    std::vector<Shown> Listed;
};

Batches& OpenBatches() {
    static Batches batches;
    return batches;
}

bool OnScreen(const QWidget* control) {
    const QWindow* window = control->window()->windowHandle();
    return control->isVisible() && control->updatesEnabled() && window && window->isExposed() &&
           control->window()->backingStore();
}

bool Of(const Shown& shown, const QWidget* window) {
    return shown.Control && shown.Control->window() == window;
}

// Narrows each listed control of `window` to where its surface differs from `device`; gives where.
QRegion FindChanges(QWidget* window, const QPaintDevice& device) {
    QRegion changed;
    for (Shown& shown : OpenBatches().Listed)
        if (Of(shown, window) && !shown.Visible.isEmpty()) {
            shown.Visible &= ScreenBatch::ChangedPart(*shown.Surface, shown.Origin,
                                                      shown.Visible.boundingRect(), device);
            changed += shown.Visible;
        }
    return changed;
}

void PaintChanges(QWidget* window, QPaintDevice& device) {
    for (const Shown& shown : OpenBatches().Listed)
        if (Of(shown, window))
            ScreenBatch::Draw(*shown.Surface, shown.Origin, shown.Visible, device);
}

// Every listed control of `window` still on screen, clipped to what of it is visible and to where
// its surface differs from what the window shows, painted into the backing store and flushed in
// one go; then the window's controls are done. The changes are found before painting begins, and
// painting begins only where they are: Qt's Wayland backing store clears the region it is given
// (its buffers have an alpha channel), which would make everything given look changed.
void ShowWindow(QWidget* window) {
    std::vector<Shown>& listed = OpenBatches().Listed;
    QRegion visible;
    for (Shown& shown : listed)
        if (Of(shown, window)) {
            shown.Origin = shown.Control->mapTo(window, QPoint());
            shown.Visible = OnScreen(shown.Control)
                                ? shown.Control->visibleRegion().translated(shown.Origin)
                                : QRegion();
            visible += shown.Visible;
        }
    QBackingStore* store = window->backingStore();
    const QPaintDevice* onScreen = store->paintDevice();
    const QRegion changed =
        visible.isEmpty() || !onScreen ? visible : FindChanges(window, *onScreen);
    if (!changed.isEmpty()) {
        store->beginPaint(changed);
        PaintChanges(window, *store->paintDevice());
        store->endPaint();
        store->flush(changed, window->windowHandle());
    }
    for (Shown& shown : listed)
        if (Of(shown, window))
            shown.Control = nullptr;
}

// Windows in the order their first control asked; each is shown once.
void ShowAll() {
    std::vector<Shown>& listed = OpenBatches().Listed;
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (QWidget* control = listed[i].Control)
            ShowWindow(control->window());
    listed.clear();
}

} // namespace

ScreenBatch::ScreenBatch() {
    ++OpenBatches().Depth;
}

// Also a batch inside another (a nested event loop, such as a modal box's, handling messages while
// the outer one waits) shows everything painted so far: what the outer handling painted before it
// began waiting is complete, and the screen must not wait with it.
ScreenBatch::~ScreenBatch() {
    --OpenBatches().Depth;
    ShowAll();
}

void ScreenBatch::Show(QWidget* control, const QImage& surface) {
    Batches& batches = OpenBatches();
    if (batches.Depth == 0 || !OnScreen(control))
        return control->update();
    const bool listed = std::ranges::any_of(
        batches.Listed, [&](const Shown& shown) { return shown.Control == control; });
    if (!listed)
        batches.Listed.push_back({control, &surface, QPoint(), QRegion()});
}

// A surface in the device's own layout is copied as it is, the cheapest way; others are drawn.
// An RGB32 pixel (0xffRRGGBB) is the same opaque pixel in premultiplied ARGB32, the layout of
// Qt's Wayland buffers.
void ScreenBatch::Draw(const QImage& surface, QPoint origin, const QRegion& where,
                       QPaintDevice& device) {
    if (where.isEmpty())
        return;
    QImage* image = UnscaledImage(device);
    const bool sameLayout = image && (image->format() == surface.format() ||
                                      (surface.format() == QImage::Format_RGB32 &&
                                       image->format() == QImage::Format_ARGB32_Premultiplied));
    if (!sameLayout) {
        QPainter painter(&device);
        painter.setClipRegion(where);
        painter.drawImage(origin, surface);
        return;
    }
    const int bytesPerPixel = surface.depth() / 8;
    for (QRect rect : where) {
        rect &= image->rect() & QRect(origin, surface.size());
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            std::memcpy(image->scanLine(y) + rect.left() * bytesPerPixel,
                        surface.constScanLine(y - origin.y()) +
                            (rect.left() - origin.x()) * bytesPerPixel,
                        static_cast<std::size_t>(rect.width() * bytesPerPixel));
    }
}

// An unchanged surface costs the screen nothing, a changing needle or bar little.
QRect ScreenBatch::ChangedPart(const QImage& surface, QPoint origin, QRect area,
                               const QPaintDevice& device) {
    const QImage* image = UnscaledImage(device);
    if (!image || surface.format() != QImage::Format_RGB32 ||
        (image->format() != QImage::Format_RGB32 &&
         image->format() != QImage::Format_ARGB32_Premultiplied))
        return area;
    const QImage& shown = *image;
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
