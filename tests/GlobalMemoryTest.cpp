// Global memory blocks: fixed addresses, zeroing on request, and the failure switches.
#include "platform/wavein/GlobalMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace platform;

namespace {

TEST(GlobalMemoryTest, ALockedBlockStaysAtItsAddressAndZeroInitClearsIt) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, 8192);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(std::all_of(bytes, bytes + 8192, [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::max_align_t), 0u);
    bytes[8191] = 0xAB;

    HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 1 << 20);
    // Locking again after another allocation must give the same pointer, and it raises the lock
    // count to two.
    EXPECT_EQ(GlobalLock(block), bytes);
    EXPECT_TRUE(GlobalUnlock(block)) << "still locked once";
    // The first unlock took the count from two to one and returned true; this one reaches zero,
    // and false here means no longer locked, not failure.
    EXPECT_FALSE(GlobalUnlock(block));
    // The old pointer is still read after the last unlock, because the block keeps its address
    // until it is freed.
    EXPECT_EQ(bytes[8191], 0xAB);
    EXPECT_EQ(GlobalFree(other), nullptr);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
}

TEST(GlobalMemoryTest, SwitchesFailOnlyTheNthCall) {
    struct Case {
        const char* name;
        void (*arm)(int);
        bool (*succeeds)(HGLOBAL);
    };
    const Case cases[] = {
        {"allocation", GlobalFailAllocation,
         [](HGLOBAL) {
             HGLOBAL made = GlobalAlloc(GMEM_MOVEABLE, 16);
             GlobalFree(made);
             return made != nullptr;
         }},
        {"lock", GlobalFailLock,
         [](HGLOBAL block) {
             const bool locked = GlobalLock(block) != nullptr;
             GlobalUnlock(block);
             return locked;
         }},
    };
    // Allocated before any switch is armed, so that it does not use up one of the counted calls.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting starts at arming: with 3, calls one and two succeed, the third fails and the
        // fourth succeeds again.
        c.arm(3);
        EXPECT_TRUE(c.succeeds(block));
        EXPECT_TRUE(c.succeeds(block));
        EXPECT_FALSE(c.succeeds(block));
        EXPECT_TRUE(c.succeeds(block)) << "the switch fires once";
        c.arm(1);
        // Zero cancels the pending failure, which would otherwise hit the very next call.
        c.arm(0);
        EXPECT_TRUE(c.succeeds(block)) << "disarmed";
    }
    GlobalFree(block);
}

} // namespace
