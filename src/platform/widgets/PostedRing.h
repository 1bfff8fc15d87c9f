// The messages posted to one control and not yet handed to it. Capture threads hand every filled
// buffer to the UI thread this way, and that path must not allocate per buffer: so a fixed ring
// plus an eventfd that wakes the UI thread's event loop, instead of Qt's posted events, which
// allocate an event for each. The eventfd is readable while the ring holds messages, so each turn
// of an event loop can take one message and the next turn finds the rest. A push wakes it after
// letting go of the ring, so the woken thread never waits for the pusher; should the message be
// taken before that, the next look finds nothing and quiets the eventfd again. A thread that pushes
// while it holds a lock of its own that the message's handler takes pushes with Waking::Later and
// calls Wake once it has let go of that lock: woken earlier, the UI thread would only wait for it.
#pragma once

#include "platform/common/WakeUp.h"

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

    enum class Waking { Now, Later };

    // Any thread; never allocates. False when not open or full.
    bool Push(const TMessage& message, Waking waking = Waking::Now);
    // Wakes the UI thread for messages pushed with Waking::Later and not taken yet.
    void Wake();
    // Takes the oldest message; false when there is none (and the eventfd is quiet again).
    bool Pop(TMessage& message);

private:
    // With the lock held: the ring is empty, and its eventfd is made quiet.
    void Quiet();

    std::mutex fLock;
    std::array<TMessage, kSize> fMessages{};
    std::size_t fHead = 0;
    std::size_t fCount = 0;
    bool fSignalled = false; // the eventfd was made readable for the messages in the ring
    std::optional<WakeUp> fWake;
};

// Messages pushed to any ring and not yet taken out of it.
std::size_t PostedMessagesPending();

} // namespace platform
