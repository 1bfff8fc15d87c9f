// The ring behind posted messages: order across its end, a full ring refusing, an eventfd readable
// exactly while messages wait and were woken for (a late wake-up quieted), a thread pushing while
// another takes, and the count of pending messages.
#include "platform/widgets/PostedRing.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <vector>

using platform::PostedMessagesPending;
using platform::PostedRing;
using platform::TMessage;

namespace {

bool Readable(const PostedRing& ring) {
    pollfd wake{ring.Fd(), POLLIN, 0};
    return ::poll(&wake, 1, 0) == 1 && (wake.revents & POLLIN);
}

std::vector<std::uintptr_t> PopAll(PostedRing& ring, std::size_t most) {
    std::vector<std::uintptr_t> taken;
    TMessage message;
    while (taken.size() < most && ring.Pop(message))
        taken.push_back(message.WParam);
    return taken;
}

std::vector<std::uintptr_t> Numbers(std::uintptr_t from, std::uintptr_t to) {
    std::vector<std::uintptr_t> numbers;
    for (std::uintptr_t i = from; i < to; ++i)
        numbers.push_back(i);
    return numbers;
}

TEST(PostedRingTest, MessagesComeOutInOrderAcrossTheRingsEndAndAFullRingRefuses) {
    constexpr std::uintptr_t kSize = PostedRing::kSize;
    PostedRing ring;
    ASSERT_TRUE(ring.Open());
    for (std::uintptr_t i = 0; i < kSize; ++i)
        ASSERT_TRUE(ring.Push({0x400, i, 0, 0}));
    EXPECT_FALSE(ring.Push({0x400, kSize, 0, 0}));
    EXPECT_EQ(PopAll(ring, kSize / 2), Numbers(0, kSize / 2));
    for (std::uintptr_t i = kSize; i < kSize + kSize / 2; ++i)
        ASSERT_TRUE(ring.Push({0x400, i, 0, 0}));
    EXPECT_FALSE(ring.Push({0x400, 0, 0, 0}));
    EXPECT_EQ(PopAll(ring, 2 * kSize), Numbers(kSize / 2, kSize + kSize / 2));
}

// Each turn of an event loop takes one message; the eventfd stays readable for the rest. A message
// pushed to be woken for later waits unseen until the wake, unless a loop takes it first.
TEST(PostedRingTest, ItsWakeUpIsReadableExactlyWhileMessagesWaitAndWereWokenFor) {
    PostedRing ring;
    ASSERT_TRUE(ring.Open());
    EXPECT_FALSE(Readable(ring));
    enum Action { PushNow, PushLater, Wake, Pop };
    struct Step {
        Action action;
        bool readable;
    };
    const std::vector<Step> steps{{PushNow, true},    {PushNow, true},    {Pop, true},
                                  {Pop, false},       {PushNow, true},    {Pop, false},
                                  {PushLater, false}, {PushLater, false}, {Wake, true},
                                  {PushLater, true},  {Pop, true},        {Pop, true},
                                  {Pop, false},       {Wake, false},      {PushLater, false},
                                  {Pop, false},       {Wake, false},      {PushLater, false},
                                  {PushNow, true},    {Pop, true},        {Pop, false}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        TMessage message;
        switch (steps[i].action) {
        case PushNow:
            EXPECT_TRUE(ring.Push({}));
            break;
        case PushLater:
            EXPECT_TRUE(ring.Push({}, PostedRing::Waking::Later));
            break;
        case Wake:
            ring.Wake();
            break;
        case Pop:
            EXPECT_TRUE(ring.Pop(message));
            break;
        }
        EXPECT_EQ(Readable(ring), steps[i].readable);
    }
    TMessage message;
    EXPECT_FALSE(ring.Pop(message));
}

// A push wakes the eventfd after letting go of the ring, and its message can be taken before
// that: the late wake-up finds nothing and is quieted, so an event loop does not spin on it.
TEST(PostedRingTest, AWakeUpThatCameAfterItsMessageWasTakenIsQuietedByTheNextLook) {
    PostedRing ring;
    ASSERT_TRUE(ring.Open());
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(ring.Fd(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
    TMessage message;
    EXPECT_FALSE(ring.Pop(message));
    EXPECT_FALSE(Readable(ring));
}

// As a capture thread hands buffers over: one thread pushes while the other waits on the eventfd
// and takes. Every message comes out once, in order; a wake-up that finds its message taken
// already finds nothing.
TEST(PostedRingTest, MessagesPushedWhileAnotherThreadTakesThemComeOutOnceEachInOrder) {
    constexpr std::uintptr_t kCount = PostedRing::kSize;
    PostedRing ring;
    ASSERT_TRUE(ring.Open());
    std::thread pusher([&] {
        for (std::uintptr_t i = 0; i < kCount; ++i)
            EXPECT_TRUE(ring.Push({0x400, i, 0, 0}));
    });
    std::vector<std::uintptr_t> taken;
    while (taken.size() < kCount) {
        pollfd wake{ring.Fd(), POLLIN, 0};
        if (::poll(&wake, 1, 10000) != 1)
            break; // a message that was never woken for
        TMessage message;
        if (ring.Pop(message))
            taken.push_back(message.WParam);
    }
    pusher.join();
    EXPECT_EQ(taken, Numbers(0, kCount));
}

TEST(PostedRingTest, AnUnopenedRingRefusesAndAGoneRingLeavesNothingPending) {
    const std::size_t before = PostedMessagesPending();
    {
        PostedRing closed;
        EXPECT_FALSE(closed.IsOpen());
        EXPECT_FALSE(closed.Push({}));
        PostedRing ring;
        ASSERT_TRUE(ring.Open());
        ring.Push({});
        ring.Push({});
        EXPECT_EQ(PostedMessagesPending(), before + 2);
        TMessage message;
        ring.Pop(message);
        EXPECT_EQ(PostedMessagesPending(), before + 1);
    }
    EXPECT_EQ(PostedMessagesPending(), before);
}

} // namespace
