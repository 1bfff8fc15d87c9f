// platform/widgets, windows and controls. WinControl: a control that receives posted messages
// (PostedRing: the hand-over from other threads); CustomControl, PaintBox: controls that paint
// from a bitmap; ScreenBatch: showing such bitmaps, one update per message; Label, Image, Gauge,
// TrackBar: the form's controls; MouseTypes: their mouse events; Application: the application
// object and its error box; OpenDialog; Display: whether a display answers.
//
// A windowed control that receives posted messages, the way a window receives them from its
// message queue. PostMessage may be called from any thread and never allocates: messages go into
// the control's PostedRing, whose eventfd wakes the UI thread; its event loop (the main loop, a
// modal dialog's or ProcessMessages) hands them to WndProc one at a time, in the order they were
// posted. Destroying the control drops whatever is still queued for it. Like every control it
// keeps its mouse presses, and the moves that follow them, from the window beneath.
#pragma once

#include "platform/widgets/PostedRing.h"

#include <QWidget>

#include <cstdint>

class QSocketNotifier;

namespace platform {

class TWinControl : public QWidget {
public:
    explicit TWinControl(QWidget* parent = nullptr);
    ~TWinControl() override;

    // Makes the control able to receive messages (creates its "window") and returns it; null when
    // that cannot be done (no file descriptor left for its wake-up).
    TWinControl* Handle();
    bool HandleAllocated() const { return fPosted.IsOpen(); }

protected:
    // Called on the UI thread for each posted message.
    virtual void WndProc(TMessage& message);

private:
    friend bool PostMessage(TWinControl* window, unsigned msg, std::uintptr_t wParam,
                            std::intptr_t lParam, PostedRing::Waking waking);
    friend void WakeWindow(TWinControl* window);
    void DispatchPosted();

    PostedRing fPosted;
    QSocketNotifier* fNotifier = nullptr;
};

// Thread-safe; false when the window has no handle or its queue is full. A thread posting while it
// holds a lock that the message's handler takes posts with Waking::Later, and once it has let go
// calls WakeWindow, so that the UI thread does not wake only to wait for that lock.
bool PostMessage(TWinControl* window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam,
                 PostedRing::Waking waking = PostedRing::Waking::Now);
void WakeWindow(TWinControl* window);

} // namespace platform
