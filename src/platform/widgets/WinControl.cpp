#include "platform/widgets/WinControl.h"

#include "platform/widgets/Application.h"

#include <QSocketNotifier>

#include <atomic>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

namespace {

// Messages posted to any control and not yet taken out for WndProc; lets tests wait for delivery.
std::atomic<std::size_t> gPending{0};

void Signal(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(fd, &one, sizeof one);
}

void Clear(int fd) {
    std::uint64_t count = 0;
    [[maybe_unused]] auto read = ::read(fd, &count, sizeof count);
}

} // namespace

// A press on a control belongs to it, handled or not, and so do the moves until the release: none
// of them reaches the window beneath.
TWinControl::TWinControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoMousePropagation);
}

TWinControl::~TWinControl() {
    if (!HandleAllocated())
        return;
    delete fNotifier;
    ::close(fWake);
    std::lock_guard lock(fQueueLock);
    gPending -= fCount;
}

TWinControl* TWinControl::Handle() {
    if (HandleAllocated())
        return this;
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return nullptr;
    fNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(fNotifier, &QSocketNotifier::activated, this, &TWinControl::dispatchPosted);
    std::lock_guard lock(fQueueLock);
    fWake = fd;
    return this;
}

void TWinControl::WndProc(TMessage&) {}

bool TWinControl::post(const TMessage& message) {
    std::lock_guard lock(fQueueLock);
    if (fWake < 0 || fCount == kQueueSize)
        return false;
    fQueue[(fHead + fCount) % kQueueSize] = message;
    ++gPending;
    // The eventfd stays readable exactly while the ring holds messages.
    if (fCount++ == 0)
        Signal(fWake);
    return true;
}

// One message per wake-up: while more remain the eventfd stays readable, so the next one is
// delivered by whichever loop runs next, a nested loop inside this WndProc included.
void TWinControl::dispatchPosted() {
    TMessage message;
    {
        std::lock_guard lock(fQueueLock);
        if (fCount == 0)
            return;
        message = fQueue[fHead];
        fHead = (fHead + 1) % kQueueSize;
        if (--fCount == 0)
            Clear(fWake);
        --gPending;
    }
    CallHandler([&] { WndProc(message); });
}

bool PostMessage(TWinControl* window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
    return window && window->post(TMessage{msg, wParam, lParam, 0});
}

std::size_t PostedMessagesPending() {
    return gPending;
}

} // namespace platform
