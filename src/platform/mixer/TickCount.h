// The millisecond tick counter: milliseconds since an arbitrary start, wrapping at 2^32, taken from
// the monotonic clock so that setting the wall clock never disturbs a measured interval.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

inline std::uint32_t GetTickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace platform
