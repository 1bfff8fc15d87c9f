#include "platform/mixer/BoundedCall.h"

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace platform::bounded {

namespace {

// Shared by the worker and its thread, so that a thread left with a stalled task at exit never
// touches what the worker's destruction freed.
struct Shared {
    std::mutex lock;
    std::condition_variable handed;   // a task for the thread, or the end
    std::condition_variable finished; // the thread is done with its task
    std::shared_ptr<Task> task;       // handed over or running; none while the thread is idle
    bool ending = false;
};

void Serve(const std::shared_ptr<Shared>& shared) {
    std::unique_lock guard(shared->lock);
    for (;;) {
        shared->handed.wait(guard, [&] { return shared->task || shared->ending; });
        if (!shared->task)
            return;
        std::shared_ptr<Task> task = shared->task;
        guard.unlock();
        task->Run();
        task.reset(); // whatever the job holds goes outside the lock
        guard.lock();
        shared->task.reset();
        shared->finished.notify_all();
    }
}

class Worker {
public:
    Worker() = default;
    ~Worker() {
        std::unique_lock guard(fShared->lock);
        fShared->ending = true;
        const bool idle = !fShared->task;
        guard.unlock();
        fShared->handed.notify_one();
        if (!fThread.joinable())
            return;
        if (idle)
            fThread.join();
        else
            fThread.detach(); // it ends with the process, or after its task
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    bool Run(const std::shared_ptr<Task>& task, std::chrono::milliseconds bound) {
        std::unique_lock guard(fShared->lock);
        if (fShared->task || !Started())
            return false;
        fShared->task = task;
        fShared->handed.notify_one();
        // The thread lets go of a task only when it has finished it; the caller's reference keeps
        // any later task from taking its address.
        return fShared->finished.wait_for(guard, bound, [&] { return fShared->task != task; });
    }

private:
    // Called with the lock held.
    bool Started() {
        if (fThread.joinable())
            return true;
        try {
            fThread = std::thread(Serve, fShared);
        } catch (const std::system_error&) {
            return false;
        }
        pthread_setname_np(fThread.native_handle(), "bounded-call");
        return true;
    }

    const std::shared_ptr<Shared> fShared = std::make_shared<Shared>();
    std::thread fThread; // guarded by fShared->lock
};

} // namespace

bool Run(const std::shared_ptr<Task>& task, std::chrono::milliseconds bound) {
    static Worker worker;
    return worker.Run(task, bound);
}

} // namespace platform::bounded
