// A windowed control that receives posted messages, the way a window receives them from its
// message queue. PostMessage may be called from any thread and never allocates: messages go into a
// fixed ring and an eventfd wakes the UI thread, whose event loop (the main loop, a modal dialog's
// or ProcessMessages) hands them to WndProc one at a time, in the order they were posted.
// Destroying the control drops whatever is still queued for it. Like every control it keeps its
// mouse presses, and the moves that follow them, from the window beneath.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <mutex>

class QSocketNotifier;

namespace platform {

struct TMessage {
    unsigned Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

class TWinControl : public QWidget {
public:
    explicit TWinControl(QWidget* parent = nullptr);
    ~TWinControl() override;

    // Makes the control able to receive messages (creates its "window") and returns it; null when
    // that cannot be done (no file descriptor left for its wake-up).
    TWinControl* Handle();
    bool HandleAllocated() const { return fWake >= 0; }

protected:
    // Called on the UI thread for each posted message.
    virtual void WndProc(TMessage& message);

private:
    friend bool PostMessage(TWinControl* window, unsigned msg, std::uintptr_t wParam,
                            std::intptr_t lParam);
    bool post(const TMessage& message);
    void dispatchPosted();

    static constexpr std::size_t kQueueSize = 64;
    std::mutex fQueueLock;
    std::array<TMessage, kQueueSize> fQueue{};
    std::size_t fHead = 0;
    std::size_t fCount = 0;
    int fWake = -1;
    QSocketNotifier* fNotifier = nullptr;
};

// Thread-safe; false when the window has no handle or its queue is full.
bool PostMessage(TWinControl* window, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);

// Messages posted to any control that WndProc has not been given yet.
std::size_t PostedMessagesPending();

} // namespace platform
