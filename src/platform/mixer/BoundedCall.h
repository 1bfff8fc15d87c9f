// Calls that may wait on a sound server, bounded in time. alsa-lib's pulse plugin waits up to 30 s
// for a server that has stalled (a stopped or hung daemon) before it gives up; the window must not
// freeze that long. CallBounded hands such a job to the one worker thread that runs them all
// (started at the first call, for the life of the process) and waits for it at most
// ServerCallBound; when the job overruns, the caller gets no result and goes on as if the call had
// failed, and the job finishes on its own later, its result dropped. A job therefore owns all it
// touches (captured by value, results in shared state). While an overrun job still runs, further
// calls fail at once: a stalled server costs one waiting job, and no call waits behind it.
// At exit an idle worker is joined; one still held by a stalled job is left to end with the
// process, so that closing never waits on the server.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

constexpr std::chrono::milliseconds ServerCallBound{1000};

namespace bounded {

// What the worker runs: Run once, on the worker's thread.
class Task {
public:
    virtual ~Task() = default;
    virtual void Run() = 0;
};

// Hands `task` to the worker and waits for it at most `bound`: whether it ran to its end within
// it. False at once while an earlier task still runs, or when the worker cannot start.
bool Run(const std::shared_ptr<Task>& task, std::chrono::milliseconds bound);

} // namespace bounded

// The job's result, or nothing when the job could not start or did not end within `bound`.
template <typename Job, typename T = std::invoke_result_t<Job&>>
std::optional<T> CallBounded(Job job, std::chrono::milliseconds bound = ServerCallBound) {
    struct Call final : bounded::Task {
        explicit Call(Job j) : job(std::move(j)) {}
        void Run() override { value.emplace(job()); }
        Job job;
        std::optional<T> value; // read only once the worker has finished the task
    };
    const auto call = std::make_shared<Call>(std::move(job));
    if (!bounded::Run(call, bound))
        return std::nullopt;
    return std::move(call->value);
}

} // namespace platform
