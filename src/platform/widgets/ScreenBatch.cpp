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

// Every listed control of `window` still on screen, clipped to what of it is visible, painted into
// the backing store and flushed in one go; then the window's controls are done.
void ScreenBatch::ShowWindow(QWidget* window) {
    QRegion region;
    for (Shown& shown : sShown) {
        if (!shown.Control || shown.Control->window() != window)
            continue;
        shown.Visible =
            OnScreen(shown.Control)
                ? shown.Control->visibleRegion().translated(shown.Control->mapTo(window, QPoint()))
                : QRegion();
        region += shown.Visible;
    }
    if (!region.isEmpty()) {
        QBackingStore* store = window->backingStore();
        store->beginPaint(region);
        {
            QPainter painter(store->paintDevice());
            for (const Shown& shown : sShown) {
                if (!shown.Control || shown.Control->window() != window || shown.Visible.isEmpty())
                    continue;
                painter.setClipRegion(shown.Visible);
                painter.drawImage(shown.Control->mapTo(window, QPoint()), *shown.Surface);
            }
        }
        store->endPaint();
        store->flush(region, window->windowHandle());
    }
    for (Shown& shown : sShown)
        if (shown.Control && shown.Control->window() == window)
            shown.Control = nullptr;
}

} // namespace platform
