// Global memory blocks: fixed blocks addressed through a handle, locked to obtain their address.
// Blocks never move, so a locked address stays valid until the block is freed. Tests can make the
// n-th allocation or lock fail to reach the callers' failure branches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

constexpr unsigned GMEM_MOVEABLE = 0x0002;
constexpr unsigned GMEM_ZEROINIT = 0x0040;
constexpr unsigned GMEM_DDESHARE = 0x2000;

// A block handle, or nullptr when the block cannot be had. GMEM_ZEROINIT zeroes it.
HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes);
// The block's fixed address, or nullptr on failure.
void* GlobalLock(HGLOBAL block);
bool GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);

// Test switch: the n-th call from now (1 = the next one) fails; 0 disarms it.
void GlobalFailAllocation(int nth);
void GlobalFailLock(int nth);

} // namespace platform
