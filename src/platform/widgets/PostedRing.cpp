#include "platform/widgets/PostedRing.h"

#include <atomic>

namespace platform {

namespace {
// Lets tests wait for delivery.
std::atomic<std::size_t> gPending{0};
} // namespace

PostedRing::~PostedRing() {
    std::lock_guard lock(fLock);
    gPending -= fCount;
}

bool PostedRing::Open() {
    std::lock_guard lock(fLock);
    fWake.emplace();
    if (!fWake->Valid())
        fWake.reset();
    return IsOpen();
}

bool PostedRing::Push(const TMessage& message, Waking waking) {
    {
        std::lock_guard lock(fLock);
        if (!fWake || fCount == kSize)
            return false;
        fMessages[(fHead + fCount) % kSize] = message;
        ++fCount;
        ++gPending;
    }
    if (waking == Waking::Now)
        Wake();
    return true;
}

void PostedRing::Wake() {
    {
        std::lock_guard lock(fLock);
        if (fCount == 0 || fSignalled)
            return;
        fSignalled = true;
    }
    // After the lock, so that the thread it wakes does not wait for it.
    fWake->Signal();
}

bool PostedRing::Pop(TMessage& message) {
    std::lock_guard lock(fLock);
    if (fCount == 0) {
        // A push's wake-up that came after its message was taken.
        Quiet();
        return false;
    }
    message = fMessages[fHead];
    fHead = (fHead + 1) % kSize;
    if (--fCount == 0)
        Quiet();
    --gPending;
    return true;
}

void PostedRing::Quiet() {
    if (fWake)
        fWake->Clear();
    fSignalled = false;
}

std::size_t PostedMessagesPending() {
    return gPending;
}

} // namespace platform
