// When a capture driver hands its next full buffer over. A sound server sends its input in pieces
// that rarely line up with the buffers (10 ms pieces make 2048-frame buffers fill 40 and 50 ms
// apart), so handing each buffer over as it fills would move the window's pictures unevenly and
// wake the program for every piece. Instead the driver leaves its input alone until the next
// buffer is due, takes every piece that came meanwhile and hands over what is full: one buffer
// every period, on a clock that sits just behind the input.
// The clock starts with the first buffer and starts again whenever the driver had to wait for input
// after a buffer was due (the input runs behind the clock, or came back after a gap); it is not
// moved by the driver waking late itself. A buffer that fills while an earlier one is being handed
// over (the input ran ahead of the clock) goes at once and does not move it.
#pragma once

#include <chrono>

namespace platform {

class DeliveryPacer {
public:
    using Clock = std::chrono::steady_clock;

    // When the next buffer is due; a time already past when none is.
    Clock::time_point Due() const { return fDue; }
    // A buffer that takes `period` to fill was handed over at `now`; `waited`: its last piece came
    // after it was due.
    void Delivered(Clock::time_point now, Clock::duration period, bool waited);

private:
    // How far behind the input the clock starts: a piece a little late needs no second wake-up,
    // and input running slow reaches the clock less often.
    static constexpr Clock::duration kMargin = std::chrono::milliseconds(3);

    Clock::time_point fDue{};
};

} // namespace platform
