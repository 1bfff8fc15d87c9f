// An eventfd that wakes a thread polling it: Signal makes it readable, Clear makes it quiet again.
// It is made non-blocking and closed on exec; neither call allocates or blocks, so any thread may
// signal it.
#pragma once

namespace platform {

class WakeUp {
public:
    // Valid() says whether a descriptor could be had.
    WakeUp();
    ~WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    bool Valid() const { return fFd >= 0; }
    int Fd() const { return fFd; }
    void Signal() const;
    void Clear() const;

private:
    int fFd;
};

} // namespace platform
