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

void (*ScreenBatch::StoreCalls)(bool inside) = nullptr;

namespace {

// The device as an image whose pixels are the window's, one to one; null if it is not one.
template <typename Device> auto* UnscaledImage(Device& device) {
    using Image = std::conditional_t<std::is_const_v<Device>, const QImage, QImage>;
    Image* image = device.devType() == QInternal::Image ? static_cast<Image*>(&device) : nullptr;
    return image && image->devicePixelRatio() == 1.0 ? image : nullptr;
}

// Whether the surface's pixels go into the image as they are: the same format, or an RGB32
// surface, whose pixels are opaque (0xFFRRGGBB) and so read the same premultiplied, into the
// premultiplied image that a backing store on X11 holds.
bool CopiesAsIs(const QImage& surface, const QImage& image) {
    return surface.format() == image.format() ||
           (surface.format() == QImage::Format_RGB32 &&
            image.format() == QImage::Format_ARGB32_Premultiplied);
}

// A control asked to be shown, with its surface.
struct Shown {
    QPointer<QWidget> Control;
    const QImage* Surface;
    QPoint Origin;     // in the window, as it is shown
    std::size_t First; // where its visible parts begin in the window's list of them
    std::size_t Count;
};

// Regions met before, by the rectangles they were made of. A window shows the same controls in
// the same places from one message to the next, and a QRegion cannot be made without allocating.
class Regions {
public:
    QRegion Of(std::span<const QRect> rects) {
        for (const Entry& entry : fEntries)
            if (std::ranges::equal(entry.Rects, rects))
                return entry.Region;
        if (fEntries.size() == kKept) // the places changed often: start afresh
            fEntries.clear();
        Entry& entry = fEntries.emplace_back();
        entry.Rects.assign(rects.begin(), rects.end());
        for (const QRect& rect : rects)
            entry.Region += rect;
        return entry.Region;
    }

private:
    static constexpr std::size_t kKept = 64;
    struct Entry {
        std::vector<QRect> Rects;
        QRegion Region;
    };
    std::vector<Entry> fEntries;
};

// The UI thread's open batches and the controls they were asked to show, with the visible parts
// of the window being shown (window coordinates). The lists keep their capacity from one batch to
// the next.
struct Batches {
    int Depth = 0;
    std::vector<Shown> Listed;
    std::vector<QRect> Parts;
    Regions Known;
};

Batches& OpenBatches() {
    static Batches batches;
    return batches;
}

// Told to the watcher, if any, for as long as the backing store has control.
class StoreCall {
public:
    StoreCall() { Tell(true); }
    ~StoreCall() { Tell(false); }
    StoreCall(const StoreCall&) = delete;
    StoreCall& operator=(const StoreCall&) = delete;

private:
    static void Tell(bool inside) {
        if (ScreenBatch::StoreCalls)
            ScreenBatch::StoreCalls(inside);
    }
};

bool OnScreen(const QWidget* control) {
    const QWindow* window = control->window()->windowHandle();
    return control->isVisible() && control->updatesEnabled() && window && window->isExposed() &&
           control->window()->backingStore();
}

bool Of(const Shown& shown, const QWidget* window) {
    return shown.Control && shown.Control->window() == window;
}

bool HasVisibleChild(const QWidget* widget) {
    return std::ranges::any_of(widget->children(), [](const QObject* child) {
        const auto* shown = qobject_cast<const QWidget*>(child);
        return shown && shown->isVisible() && !shown->isWindow();
    });
}

// Whether a visible widget stacked above `widget` among its siblings meets `area` (in the
// parent's coordinates).
bool CoveredBySibling(const QWidget* widget, QRect area) {
    const QObjectList& siblings = widget->parentWidget()->children();
    auto above = std::ranges::find(siblings, widget);
    if (above != siblings.end())
        ++above;
    return std::any_of(above, siblings.end(), [&](const QObject* object) {
        const auto* sibling = qobject_cast<const QWidget*>(object);
        return sibling && sibling->isVisible() && !sibling->isWindow() &&
               sibling->geometry().intersects(area);
    });
}

// The visible parts of a control of `window` at `origin`, in window coordinates, added to
// `parts`: when no child of its own and no widget stacked above it or above one of its ancestors
// meets it, its rectangle clipped by its ancestors', which is what Qt would find; otherwise Qt's
// own answer, which costs allocations.
void AddVisibleParts(QWidget* control, QWidget* window, QPoint origin, std::vector<QRect>& parts) {
    if (!OnScreen(control))
        return;
    QRect visible(origin, control->size());
    bool overlapped = HasVisibleChild(control) || control->graphicsEffect();
    for (const QWidget* widget = control; !overlapped && widget != window;
         widget = widget->parentWidget()) {
        const QPoint parentOrigin = widget->parentWidget()->mapTo(window, QPoint());
        visible &= QRect(parentOrigin, widget->parentWidget()->size());
        overlapped = CoveredBySibling(widget, visible.translated(-parentOrigin));
    }
    if (!overlapped) {
        if (!visible.isEmpty())
            parts.push_back(visible);
        return;
    }
    for (const QRect& part : control->visibleRegion().translated(origin))
        parts.push_back(part);
}

std::span<const QRect> PartsOf(const Shown& shown) {
    return std::span(OpenBatches().Parts).subspan(shown.First, shown.Count);
}

QRect Bounds(std::span<const QRect> parts) {
    QRect bounds;
    for (const QRect& part : parts)
        bounds |= part;
    return bounds;
}

// Whether any listed control of `window` would change what `device` shows.
bool AnyChanged(const QWidget* window, const QPaintDevice& device) {
    return std::ranges::any_of(OpenBatches().Listed, [&](const Shown& shown) {
        return Of(shown, window) && shown.Count > 0 &&
               !ScreenBatch::ChangedPart(*shown.Surface, shown.Origin, Bounds(PartsOf(shown)),
                                         device)
                    .isEmpty();
    });
}

// Puts each listed control of `window` on the device, over all of its visible parts.
void PaintListed(const QWidget* window, QPaintDevice& device) {
    for (const Shown& shown : OpenBatches().Listed)
        if (Of(shown, window))
            ScreenBatch::Draw(*shown.Surface, shown.Origin, PartsOf(shown), device);
}

// Every listed control of `window` still on screen, clipped to what of it is visible, painted into
// the backing store and sent to the window system in one go, if any of them differs from what the
// window shows; then the window's controls are done. The comparison comes before painting begins:
// Qt's Wayland backing store clears the region it is given (its buffers have an alpha channel),
// which would make everything in it look changed, so the listed controls are painted whole. The
// region of the same controls in the same places is made once and kept.
void ShowWindow(QWidget* window) {
    Batches& batches = OpenBatches();
    batches.Parts.clear();
    for (Shown& shown : batches.Listed)
        if (Of(shown, window)) {
            shown.Origin = shown.Control->mapTo(window, QPoint());
            shown.First = batches.Parts.size();
            AddVisibleParts(shown.Control, window, shown.Origin, batches.Parts);
            shown.Count = batches.Parts.size() - shown.First;
        }
    QBackingStore* store = window->backingStore();
    const QPaintDevice* shownNow = batches.Parts.empty() ? nullptr : store->paintDevice();
    if (!batches.Parts.empty() && (!shownNow || AnyChanged(window, *shownNow))) {
        const QRegion listed = batches.Known.Of(batches.Parts);
        {
            const StoreCall call;
            store->beginPaint(listed);
        }
        PaintListed(window, *store->paintDevice());
        const StoreCall call;
        store->endPaint();
        store->flush(listed, window->windowHandle());
    }
    for (Shown& shown : batches.Listed)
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
        batches.Listed.push_back({control, &surface, QPoint(), 0, 0});
}

// A surface in the device's own layout is copied as it is, the cheapest way and without a
// painter's allocations; others are drawn.
void ScreenBatch::Draw(const QImage& surface, QPoint origin, std::span<const QRect> where,
                       QPaintDevice& device) {
    if (where.empty())
        return;
    QImage* image = UnscaledImage(device);
    if (!image || !CopiesAsIs(surface, *image)) {
        QPainter painter(&device);
        for (const QRect& rect : where) {
            painter.setClipRect(rect);
            painter.drawImage(origin, surface);
        }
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
    if (!image || surface.format() != QImage::Format_RGB32 || !CopiesAsIs(surface, *image))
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
