// Posted messages: order, one WndProc call each, delivery inside nested loops, and what
// destroying a control does to messages still queued for it.
#include "platform/widgets/WinControl.h"
#include "NoFileDescriptors.h"
#include "ScriptedWaveDriver.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using platform::PostMessage;
using platform::TMessage;
using platform::TWinControl;

namespace {

constexpr unsigned kMsg = 0x400;

class Recorder : public TWinControl {
public:
    std::vector<std::uintptr_t> Received;
    // Runs inside WndProc after each message is recorded, given how many have arrived.
    std::function<void(std::size_t)> After;

protected:
    void WndProc(TMessage& message) override {
        Received.push_back(message.WParam);
        if (After)
            After(Received.size());
    }
};

std::vector<std::uintptr_t> Sequence(std::uintptr_t count) {
    std::vector<std::uintptr_t> numbers;
    for (std::uintptr_t i = 0; i < count; ++i)
        numbers.push_back(i);
    return numbers;
}

TEST(WinControlTest, MessagesFromAnotherThreadArriveOnceEachInPostOrder) {
    Recorder window;
    window.Handle();
    std::thread poster([&] {
        for (std::uintptr_t i = 0; i < 40; ++i)
            ASSERT_TRUE(PostMessage(&window, kMsg, i, 0));
    });
    poster.join();
    DeliverPosted();
    EXPECT_EQ(window.Received, Sequence(40));
}

TEST(WinControlTest, NestedLoopsInsideWndProcDeliverTheMessagesBehindIt) {
    // Given each message's number; the first runs a nested loop until the other two have arrived.
    using Handler = std::function<void(Recorder&, std::size_t received)>;
    QDialog dialog;
    const std::vector<std::pair<const char*, Handler>> loops{
        {"processEvents",
         [](Recorder& window, std::size_t received) {
             for (int round = 0; received == 1 && round < 1000 && window.Received.size() < 3;
                  ++round)
                 QCoreApplication::processEvents();
         }},
        {"a modal dialog",
         [&](Recorder&, std::size_t received) {
             if (received == 3)
                 dialog.done(0);
             if (received != 1)
                 return;
             QTimer::singleShot(10000, &dialog, &QDialog::reject); // in case they never come
             dialog.exec();
         }},
    };
    for (const auto& [name, handler] : loops) {
        SCOPED_TRACE(name);
        Recorder window;
        window.Handle();
        std::size_t arrivedInside = 0;
        window.After = [&](std::size_t received) {
            handler(window, received);
            if (received == 1)
                arrivedInside = window.Received.size();
        };
        for (std::uintptr_t i = 0; i < 3; ++i)
            PostMessage(&window, kMsg, i, 0);
        DeliverPosted();
        EXPECT_EQ(arrivedInside, 3u);
        EXPECT_EQ(window.Received, Sequence(3));
    }
}

TEST(WinControlTest, DestroyingTheControlDropsItsQueuedMessages) {
    {
        Recorder window;
        window.Handle();
        PostMessage(&window, kMsg, 1, 0);
        PostMessage(&window, kMsg, 2, 0);
        EXPECT_EQ(platform::PostedMessagesPending(), 2u);
    }
    EXPECT_EQ(platform::PostedMessagesPending(), 0u);
    // Its wake-up is gone with it: nothing is dispatched to the destroyed control.
    QCoreApplication::processEvents();
}

TEST(WinControlTest, PostFailsWithoutAHandleOrWithAFullQueue) {
    Recorder window;
    EXPECT_FALSE(PostMessage(&window, kMsg, 0, 0));
    EXPECT_FALSE(PostMessage(nullptr, kMsg, 0, 0));
    window.Handle();
    int accepted = 0;
    while (PostMessage(&window, kMsg, accepted, 0))
        ++accepted;
    EXPECT_GT(accepted, 0);
    DeliverPosted();
    EXPECT_EQ(window.Received, Sequence(accepted));
    EXPECT_TRUE(PostMessage(&window, kMsg, 0, 0));
    DeliverPosted();
}

// A control whose wake-up cannot be made has no handle, and says so.
TEST(WinControlTest, WithoutADescriptorForItsWakeUpTheControlHasNoHandle) {
    Recorder window;
    {
        NoFileDescriptors none;
        EXPECT_EQ(window.Handle(), nullptr);
    }
    EXPECT_FALSE(window.HandleAllocated());
    EXPECT_FALSE(PostMessage(&window, kMsg, 0, 0));
    EXPECT_EQ(window.Handle(), &window);
}

} // namespace
