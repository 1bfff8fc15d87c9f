#include "platform/wavein/DeliveryPacer.h"

namespace platform {

void DeliveryPacer::Delivered(Clock::time_point now, Clock::duration period, bool waited) {
    if (waited)
        fDue = now + period + kMargin; // the first, after a gap, or the input fell behind
    else if (now >= fDue - period / 2)
        fDue += period; // on time
    // else it was ahead: the buffer after it is due when this one was
}

} // namespace platform
