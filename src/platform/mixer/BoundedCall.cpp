/*
 * Admits one bounded job at a time through a process-wide atomic flag.
 */
#include "platform/mixer/BoundedCall.h"

#include <atomic>

namespace platform::bounded {

namespace {
std::atomic<bool> running{false};
}

bool TryStart() {
    // Testing and claiming are one step, so two threads cannot both start.
    return !running.exchange(true);
}

void Finish() {
    running = false;
}

} // namespace platform::bounded
