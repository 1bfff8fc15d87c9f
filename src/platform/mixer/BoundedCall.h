// Calls that may wait on a sound server, bounded in time. alsa-lib's pulse plugin waits up to 30 s
// for a server that has stalled (a stopped or hung daemon) before it gives up; the window must not
// freeze that long. CallBounded runs such a job on a thread of its own and waits for it at most
// ServerCallBound; when the job overruns, the caller gets no result and goes on as if the call had
// failed, and the job finishes on its own later, its result dropped. A job therefore owns all it
// touches (captured by value, results in shared state). While an overrun job still runs, further
// calls fail at once: a stalled server costs one waiting thread, not one per call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

constexpr std::chrono::milliseconds ServerCallBound{1000};

namespace bounded {

// The one job that may run at a time; false when one is running already.
bool TryStart();
void Finish();

template <typename T> struct Outcome {
    std::mutex lock;
    std::condition_variable done;
    std::optional<T> value;
};

} // namespace bounded

// The job's result, or nothing when the job could not start or did not end within `bound`.
template <typename Job, typename T = std::invoke_result_t<Job&>>
std::optional<T> CallBounded(Job job, std::chrono::milliseconds bound = ServerCallBound) {
    if (!bounded::TryStart())
        return std::nullopt;
    auto outcome = std::make_shared<bounded::Outcome<T>>();
    try {
        std::thread([outcome, job = std::move(job)]() mutable {
            T value = job();
            // Finished before the value shows, so that a caller that got it may call again.
            bounded::Finish();
            const std::lock_guard guard(outcome->lock);
            outcome->value.emplace(std::move(value));
            outcome->done.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        bounded::Finish();
        return std::nullopt;
    }
    std::unique_lock guard(outcome->lock);
    if (!outcome->done.wait_for(guard, bound, [&] { return outcome->value.has_value(); }))
        return std::nullopt;
    return std::move(outcome->value);
}

} // namespace platform
