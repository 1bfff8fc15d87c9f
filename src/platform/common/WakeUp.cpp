/*
 * Keeps a wake-up flag in an eventfd's counter: writes add to it, a read empties it.
 */
#include "platform/common/WakeUp.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

WakeUp::WakeUp() : fFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeUp::~WakeUp() {
    if (Valid())
        ::close(fFd);
}

void WakeUp::Signal() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(fFd, &one, sizeof one);
}

void WakeUp::Clear() const {
    std::uint64_t count = 0;
    // One read resets the whole count, so three signals need one Clear; at zero it fails at once.
    [[maybe_unused]] auto read = ::read(fFd, &count, sizeof count);
}

} // namespace platform
