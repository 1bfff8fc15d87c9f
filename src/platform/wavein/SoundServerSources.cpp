/*
 * Runs a short-lived libpulse main loop on the calling thread to learn the default sink and the
 * source names. Callbacks drive everything: the context becoming ready sends two requests, their
 * answers fill a Question on the caller's stack, and the end of the list, a failure or the timer
 * quits the loop. Only then is it decided whether the collected answer counts.
 */
#include "platform/wavein/SoundServerSources.h"

#include <pulse/pulseaudio.h>

#include <memory>

namespace platform {

namespace {

struct LoopDeleter {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
// Disconnecting can call the state callback once more with the terminated state, so the Question
// and the loop must still exist when this runs.
struct ContextDeleter {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

struct Question {
    pa_mainloop* loop;
    SoundServerSources answer;
    bool timedOut = false;
};

void Stop(Question& question) {
    pa_mainloop_quit(question.loop, 0);
}

void OnServerInfo(pa_context*, const pa_server_info* info, void* data) {
    auto& question = *static_cast<Question*>(data);
    if (info && info->default_sink_name)
        question.answer.defaultSink = info->default_sink_name;
}

// The server answers requests in order, so the list's end comes after the server's information.
void OnSource(pa_context*, const pa_source_info* info, int last, void* data) {
    auto& question = *static_cast<Question*>(data);
    // libpulse calls this once per source with last at 0, then once more with a positive value at
    // the end or a negative one on error; info describes a source only at 0.
    if (last < 0) {
        Stop(question);
    } else if (last > 0) {
        question.answer.server = SoundServerSources::Server::Answers;
        Stop(question);
    } else {
        question.answer.names.emplace_back(info->name);
    }
}

void OnState(pa_context* context, void* data) {
    auto& question = *static_cast<Question*>(data);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        // Dropping the reference gives up only our handle on the request; the request itself goes
        // on.
        pa_operation_unref(pa_context_get_server_info(context, OnServerInfo, data));
        pa_operation_unref(pa_context_get_source_info_list(context, OnSource, data));
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        Stop(question);
        break;
    default:
        break;
    }
}

void OnTimeout(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
    auto& question = *static_cast<Question*>(data);
    question.timedOut = true;
    Stop(question);
}

} // namespace

SoundServerSources AskSoundServerSources(std::chrono::milliseconds timeout) {
    const std::unique_ptr<pa_mainloop, LoopDeleter> loop(pa_mainloop_new());
    Question question{loop.get(), {}};
    const std::unique_ptr<pa_context, ContextDeleter> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Tonvale"));
    if (!context)
        return {};
    pa_context_set_state_callback(context.get(), OnState, &question);
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return {};
    const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(timeout);
    // The timer takes an absolute time: 1000 ms becomes 1000000 microseconds added to libpulse's
    // current clock.
    pa_context_rttime_new(context.get(), pa_rtclock_now() + microseconds.count(), OnTimeout,
                          &question);
    pa_mainloop_run(loop.get(), nullptr);
    // Only a complete answer counts: what came before a failure or the timeout may be partial. A
    // connection that failed (nothing listening, refused) has stopped the loop before the timeout.
    if (question.answer.server == SoundServerSources::Server::Answers)
        return question.answer;
    SoundServerSources none;
    if (question.timedOut)
        none.server = SoundServerSources::Server::Silent;
    return none;
}

} // namespace platform
