// ScreenShotEffect: pictures of what KWin 6 shows where it composites in software with QPainter
// (a headless KWin on a machine without a GPU's render node), where KWin's own screenshot
// interface, ScreenShot2, is not offered: it needs OpenGL compositing. A KWin effect of the
// tests' own, built against the release's KWin headers (its plugin interface holds within one
// KWin release only) and loaded from TONVALE_KWIN_PLUGINS by scripts/with-kwin. On KWin's session
// bus at /org/tonvale/ScreenShot, org.tonvale.ScreenShot.CaptureArea(x, y, width, height, pipe)
// answers, after the next full frame, with the picture's width, height, stride and QImage format
// (RGB32) in device pixels, then writes its pixels into the pipe and closes it, as ScreenShot2
// does.
#pragma once

#include <effect/effect.h>

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QRect>
#include <QVariantMap>

#include <vector>

// KWin's version as major * 100 + minor, which CMake gives.
#if TONVALE_KWIN_VERSION >= 607
#include <core/rect.h>
#endif

namespace tonvale_tests {

// The types of KWin's effect interface for a painted region, its output and a rectangle: Qt's in
// KWin 6.3 (Debian 13), KWin's own by 6.7 (unstable).
#if TONVALE_KWIN_VERSION >= 607
using PaintedRegion = KWin::Region;
using PaintedOutput = KWin::LogicalOutput;
using Rect = KWin::Rect;
#else
using PaintedRegion = QRegion;
using PaintedOutput = KWin::Output;
using Rect = QRect;
#endif

class ScreenShotEffect : public KWin::Effect, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tonvale.ScreenShot")

public:
    ScreenShotEffect();
    ~ScreenShotEffect() override;

    // Only where KWin paints with QPainter: the frame is then an image to read.
    static bool supported();

    bool isActive() const override;
    void paintScreen(const KWin::RenderTarget& renderTarget, const KWin::RenderViewport& viewport,
                     int mask, const PaintedRegion& region, PaintedOutput* screen) override;

public Q_SLOTS:
    Q_SCRIPTABLE QVariantMap CaptureArea(int x, int y, uint width, uint height,
                                         const QDBusUnixFileDescriptor& pipe);

private:
    // A picture asked for: its area in the layout of all outputs, the call to answer and the
    // pipe to write into.
    struct Request {
        Rect area;
        QDBusMessage call;
        QDBusUnixFileDescriptor pipe;
    };

    std::vector<Request> requests_;
};

} // namespace tonvale_tests
