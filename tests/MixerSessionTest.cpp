// The kept mixer on the private sound server (PulseAudio, and PipeWire through its own ALSA
// plugin): the mixer route probe's runs and the output volume make the server no client after the
// first, and the mixer opens again once the server came back.
#include "ScriptedWaveDriver.h"
#include "VuUnit.h"
#include "media/SoundServer.h"
#include "platform/mixer/WaveOut.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/subscribe.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// The clients the server reports made and removed, as a client of its own subscribed to them.
class ClientEvents {
public:
    ClientEvents() : fLoop(pa_mainloop_new()) {
        fContext = Connect();
        pa_context_set_subscribe_callback(fContext, Event, this);
        pa_operation* subscribing =
            pa_context_subscribe(fContext, PA_SUBSCRIPTION_MASK_CLIENT, nullptr, nullptr);
        EXPECT_TRUE(
            RunUntil([&] { return pa_operation_get_state(subscribing) != PA_OPERATION_RUNNING; }));
        pa_operation_unref(subscribing);
    }
    ~ClientEvents() {
        pa_context_disconnect(fContext);
        pa_context_unref(fContext);
        pa_mainloop_free(fLoop);
    }
    ClientEvents(const ClientEvents&) = delete;
    ClientEvents& operator=(const ClientEvents&) = delete;

    // The events of other clients, once every event before this call has come: a client made and
    // removed here is reported after them, and its removal is waited for. It is removed only once
    // its making was reported: PipeWire's server reports nothing of a client gone before it saw it.
    std::vector<std::pair<pa_subscription_event_type_t, std::uint32_t>> Settled() {
        pa_context* marker = Connect();
        const std::uint32_t index = pa_context_get_index(marker);
        EXPECT_TRUE(RunUntil([&] { return Reported(PA_SUBSCRIPTION_EVENT_NEW, index); }))
            << "the server did not report the marker client made";
        pa_context_disconnect(marker);
        pa_context_unref(marker);
        EXPECT_TRUE(RunUntil([&] { return Reported(PA_SUBSCRIPTION_EVENT_REMOVE, index); }))
            << "the server did not report the marker client removed";
        std::vector<std::pair<pa_subscription_event_type_t, std::uint32_t>> others;
        for (const auto& event : fEvents)
            if (event.second != index)
                others.push_back(event);
        fEvents.clear();
        return others;
    }

private:
    pa_context* Connect() {
        pa_context* context = pa_context_new(pa_mainloop_get_api(fLoop), "mixer session test");
        pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        EXPECT_TRUE(RunUntil([&] {
            return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) ||
                   pa_context_get_state(context) == PA_CONTEXT_READY;
        }));
        EXPECT_EQ(pa_context_get_state(context), PA_CONTEXT_READY);
        return context;
    }
    // Runs the loop until done; false when the server has not got there within a generous bound.
    bool RunUntil(const std::function<bool()>& done) {
        return testmedia::Eventually(
            [&] {
                while (pa_mainloop_iterate(fLoop, 0, nullptr) > 0) {
                }
                return done();
            },
            std::chrono::seconds(60));
    }
    bool Reported(pa_subscription_event_type_t kind, std::uint32_t index) const {
        return std::find(fEvents.begin(), fEvents.end(), std::pair{kind, index}) != fEvents.end();
    }
    static void Event(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                      void* self) {
        const auto kind =
            static_cast<pa_subscription_event_type_t>(type & PA_SUBSCRIPTION_EVENT_TYPE_MASK);
        if (kind != PA_SUBSCRIPTION_EVENT_CHANGE)
            static_cast<ClientEvents*>(self)->fEvents.emplace_back(kind, index);
    }

    pa_mainloop* fLoop;
    pa_context* fContext = nullptr;
    std::vector<std::pair<pa_subscription_event_type_t, std::uint32_t>> fEvents;
};

class MixerSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testmedia::HasSoundServer())
            GTEST_SKIP() << "needs the private sound server (scripts/with-soundserver)";
    }
};

TEST_F(MixerSession, ProbeRunsAndTheVolumeMakeTheServerNoClient) {
    ScriptedWaveDriver waves;
    TVuForm form; // reads the output volume: the mixer is opened now
    ClientEvents clients;
    clients.Settled();
    for (int run = 0; run < 3; ++run) {
        form.InitMixer();
        std::uint32_t volume = 0;
        ASSERT_EQ(waveOutGetVolume(0, &volume), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutSetVolume(0, volume), MMSYSERR_NOERROR);
    }
    EXPECT_TRUE(clients.Settled().empty());
}

// Under PipeWire the mixer talks to the PipeWire daemon itself, which stays; the sink it sets is
// made anew with the PulseAudio server. PipeWire's plugin rounds through a cubic scale.
TEST_F(MixerSession, TheVolumeWorksAgainOnceTheServerCameBack) {
    ASSERT_EQ(waveOutSetVolume(0, 0x80008000), MMSYSERR_NOERROR);
    ASSERT_TRUE(testmedia::ControlSoundServer("kill"));
    ASSERT_TRUE(testmedia::ControlSoundServer("start"));
    auto near = [](long volume) { return std::labs(volume - 16384) <= 2; };
    EXPECT_TRUE(testmedia::Eventually(
        [&] {
            if (waveOutSetVolume(0, 0x40004000) != MMSYSERR_NOERROR)
                return false;
            const auto [left, right] = testmedia::SinkVolume();
            return near(left) && near(right);
        },
        std::chrono::seconds(60)));
}

} // namespace
