/*
 * Keeps one process-wide capture source; the getter returns a reference to it, so a later set
 * shows through.
 */
#include "platform/wavein/CaptureSource.h"

#include <utility>

namespace platform {

namespace {
CaptureSource& Source() {
    static CaptureSource source;
    return source;
}
} // namespace

void SetCaptureSource(CaptureSource source) {
    Source() = std::move(source);
}

const CaptureSource& CurrentCaptureSource() {
    return Source();
}

} // namespace platform
