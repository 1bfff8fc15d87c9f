#include "ScreenShotEffect.h"

#include <core/rendertarget.h>
#include <core/renderviewport.h>
#include <effect/effecthandler.h>

#include <QDBusConnection>
#include <QImage>
#include <QThreadPool>

#include <cerrno>
#include <unistd.h>

namespace tonvale_tests {

namespace {

const QString kPath = QStringLiteral("/org/tonvale/ScreenShot");

// Writes all of data into the descriptor; gives up when the reader has gone.
void WriteAll(int descriptor, const uchar* data, qsizetype size) {
    while (size > 0) {
        const ssize_t written = write(descriptor, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= written;
    }
}

// Answers the call with the picture's layout, then hands its pixels to the pipe on a thread of
// the pool, where a slow reader holds up no frame.
void Deliver(const QDBusMessage& call, QDBusUnixFileDescriptor pipe, const QImage& picture) {
    QVariantMap layout;
    layout.insert(QStringLiteral("width"), quint32(picture.width()));
    layout.insert(QStringLiteral("height"), quint32(picture.height()));
    layout.insert(QStringLiteral("stride"), quint32(picture.bytesPerLine()));
    layout.insert(QStringLiteral("format"), quint32(picture.format()));
    QDBusConnection::sessionBus().send(call.createReply(layout));
    QThreadPool::globalInstance()->start([pipe = std::move(pipe), picture] {
        WriteAll(pipe.fileDescriptor(), picture.constBits(), picture.sizeInBytes());
    });
}

} // namespace

ScreenShotEffect::ScreenShotEffect() {
    QDBusConnection::sessionBus().registerObject(kPath, this,
                                                 QDBusConnection::ExportScriptableSlots);
}

ScreenShotEffect::~ScreenShotEffect() {
    QDBusConnection::sessionBus().unregisterObject(kPath);
}

bool ScreenShotEffect::supported() {
    return KWin::effects->compositingType() == KWin::QPainterCompositing;
}

bool ScreenShotEffect::isActive() const {
    return !requests_.empty();
}

QVariantMap ScreenShotEffect::CaptureArea(int x, int y, uint width, uint height,
                                          const QDBusUnixFileDescriptor& pipe) {
    const Rect area(x, y, int(width), int(height));
    if (area.isEmpty() || !pipe.isValid()) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("an empty area or no pipe"));
        return {};
    }
    setDelayedReply(true);
    requests_.push_back({area, message(), pipe});
    // The whole of every output is painted next, so the frame holds every area asked for.
    KWin::effects->addRepaintFull();
    return {};
}

void ScreenShotEffect::paintScreen(const KWin::RenderTarget& renderTarget,
                                   const KWin::RenderViewport& viewport, int mask,
                                   const PaintedRegion& region, PaintedOutput* screen) {
    KWin::effects->paintScreen(renderTarget, viewport, mask, region, screen);
    const QImage* frame = renderTarget.image();
    if (!frame)
        return;
    // Each area within this output is answered from this frame; the others wait for theirs.
    const Rect output = viewport.renderRect().toAlignedRect();
    std::erase_if(requests_, [&](Request& request) {
        if (!output.contains(request.area))
            return false;
        const QImage picture = frame->copy(viewport.mapToRenderTarget(request.area))
                                   .convertToFormat(QImage::Format_RGB32);
        Deliver(request.call, std::move(request.pipe), picture);
        return true;
    });
}

} // namespace tonvale_tests

KWIN_EFFECT_FACTORY_SUPPORTED(tonvale_tests::ScreenShotEffect, "metadata.json",
                              return tonvale_tests::ScreenShotEffect::supported();)

#include "ScreenShotEffect.moc"
