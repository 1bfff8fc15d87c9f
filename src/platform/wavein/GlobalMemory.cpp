#include "platform/wavein/GlobalMemory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {

// One allocation per block: this bookkeeping, then the caller's bytes, aligned for any type.
struct alignas(std::max_align_t) GlobalBlock {
    std::size_t Size = 0;
    int LockCount = 0;

    void* Data() { return this + 1; }
};

namespace {

std::atomic<int> gFailAllocation{0};
std::atomic<int> gFailLock{0};

// Counts one call against a test switch; true when this is the call that must fail.
bool Tripped(std::atomic<int>& countdown) {
    int left = countdown.load();
    while (left > 0 && !countdown.compare_exchange_weak(left, left - 1)) {
    }
    return left == 1;
}

} // namespace

HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes) {
    if (Tripped(gFailAllocation) || bytes > SIZE_MAX - sizeof(GlobalBlock))
        return nullptr;
    void* memory = std::malloc(sizeof(GlobalBlock) + bytes);
    if (!memory)
        return nullptr;
    auto* block = new (memory) GlobalBlock{bytes, 0};
    if (flags & GMEM_ZEROINIT)
        std::memset(block->Data(), 0, bytes);
    return block;
}

void* GlobalLock(HGLOBAL block) {
    if (!block || Tripped(gFailLock))
        return nullptr;
    ++block->LockCount;
    return block->Data();
}

bool GlobalUnlock(HGLOBAL block) {
    if (!block || block->LockCount == 0)
        return false;
    return --block->LockCount > 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    if (block) {
        block->~GlobalBlock();
        std::free(block);
    }
    return nullptr;
}

void GlobalFailAllocation(int nth) {
    gFailAllocation = nth;
}

void GlobalFailLock(int nth) {
    gFailLock = nth;
}

} // namespace platform
