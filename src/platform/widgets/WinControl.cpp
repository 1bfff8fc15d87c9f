#include "platform/widgets/WinControl.h"

#include "platform/widgets/Application.h"
#include "platform/widgets/ScreenBatch.h"

#include <QSocketNotifier>

namespace platform {

// A press on a control belongs to it, handled or not, and so do the moves until the release: none
// of them reaches the window beneath.
TWinControl::TWinControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoMousePropagation);
}

// The notifier goes before the ring closes its eventfd.
TWinControl::~TWinControl() {
    delete fNotifier;
}

TWinControl* TWinControl::Handle() {
    if (HandleAllocated())
        return this;
    if (!fPosted.Open())
        return nullptr;
    fNotifier = new QSocketNotifier(fPosted.Fd(), QSocketNotifier::Read, this);
    connect(fNotifier, &QSocketNotifier::activated, this, &TWinControl::DispatchPosted);
    return this;
}

void TWinControl::WndProc(TMessage&) {}

// One message per wake-up: while more remain the eventfd stays readable, so the next one is
// delivered by whichever loop runs next, a nested loop inside this WndProc included. What the
// message's handling paints reaches the screen in one update when it is done.
void TWinControl::DispatchPosted() {
    TMessage message;
    if (!fPosted.Pop(message))
        return;
    const ScreenBatch batch;
    CallHandler([&] { WndProc(message); });
}

bool PostMessage(TWinControl* window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam,
                 PostedRing::Waking waking) {
    return window && window->fPosted.Push(TMessage{msg, wParam, lParam, 0}, waking);
}

void WakeWindow(TWinControl* window) {
    if (window)
        window->fPosted.Wake();
}

} // namespace platform
