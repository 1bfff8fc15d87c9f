// The messages posted to one control and not yet handed to it. Capture threads hand every filled
// buffer to the UI thread this way, and that path must not allocate per buffer: so a fixed ring
// plus an eventfd that wakes the UI thread's event loop, instead of Qt's posted events, which
// allocate an event for each. The eventfd is readable while the ring holds messages, so each turn
// of an event loop can take one message and the next turn finds the rest. A push wakes it after
// letting go of the ring, so the woken thread never waits for the pusher; should the message be
// taken before that, the next look finds nothing and quiets the eventfd again.
#pragma once

#include "platform/widgets/WakeUp.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace platform {

struct TMessage {
    unsigned Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

class PostedRing {
public:
    static constexpr std::size_t kSize = 64;

    PostedRing() = default;
    // Drops whatever is still queued.
    ~PostedRing();
    PostedRing(const PostedRing&) = delete;
    PostedRing& operator=(const PostedRing&) = delete;

    // Makes the eventfd; false when no file descriptor is left for it. Until then Push refuses.
    bool Open();
    bool IsOpen() const { return fWake.has_value(); }
    // The eventfd to poll; only once open.
    int Fd() const { return fWake->Fd(); }

    // Any thread; never allocates. False when not open or full.
    bool Push(const TMessage& message);
    // Takes the oldest message; false when there is none (and the eventfd is quiet again).
    bool Pop(TMessage& message);

private:
    std::mutex fLock;
    std::array<TMessage, kSize> fMessages{};
    std::size_t fHead = 0;
    std::size_t fCount = 0;
    std::optional<WakeUp> fWake;
};

// Messages pushed to any ring and not yet taken out of it.
std::size_t PostedMessagesPending();

} // namespace platform
