// Under ThreadSanitizer only: the tests' child processes start as by fork. Qt starts a QProcess's
// child with clone(CLONE_VM | CLONE_VFORK), which shares the parent's memory until the child
// execs. ThreadSanitizer takes every clone for a fork and sets its runtime up for the child in
// the child, which with CLONE_VM is the parent's own runtime: the parent goes on with a broken
// picture of its threads (the UI thread's locks no longer seen), and the next thread it starts
// ends it ("starting new threads after multi-threaded fork is not supported"; gcc 14's runtime
// fails a check instead). Without those two flags the same clone is a fork, which the sanitizer
// handles: the child gets a copy of the memory, and the parent does not wait for its exec.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*run)(void*), void* stack, int flags, void* argument, ...) {
    va_list rest;
    va_start(rest, argument);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    // The sanitizer's own clone, which goes on to the C library's.
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    constexpr int kSharedUntilExec = CLONE_VM | CLONE_VFORK;
    if ((flags & kSharedUntilExec) == kSharedUntilExec)
        flags &= ~kSharedUntilExec;
    return next(run, stack, flags, argument, parentTid, tls, childTid);
}
