#include "platform/media/MpvLibrary.h"

#include "platform/media/MediaError.h"

#include <dlfcn.h>

#include <memory>
#include <string>

namespace platform {

namespace {

struct LibraryCloser {
    void operator()(void* library) const { dlclose(library); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

[[noreturn]] void FailToLoad() {
    throw EMediaError(std::string("the media library ") + MpvLibrary::kFileName +
                      " cannot be loaded: " + dlerror());
}

template <typename Function>
void Resolve(const LibraryHandle& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library.get(), name));
    if (!function)
        FailToLoad();
}

} // namespace

// Every function is bound at once (RTLD_NOW), so that a library that lacks one fails here rather
// than in the middle of playing. A failure closes the library again.
MpvLibrary::MpvLibrary() {
    LibraryHandle library(dlopen(kFileName, RTLD_NOW | RTLD_LOCAL));
    if (!library)
        FailToLoad();
    Resolve(library, "mpv_create", Create);
    Resolve(library, "mpv_set_option_string", SetOptionString);
    Resolve(library, "mpv_initialize", Initialize);
    Resolve(library, "mpv_hook_add", HookAdd);
    Resolve(library, "mpv_hook_continue", HookContinue);
    Resolve(library, "mpv_set_wakeup_callback", SetWakeupCallback);
    Resolve(library, "mpv_terminate_destroy", TerminateDestroy);
    Resolve(library, "mpv_wait_event", WaitEvent);
    Resolve(library, "mpv_command", Command);
    Resolve(library, "mpv_command_ret", CommandRet);
    Resolve(library, "mpv_free_node_contents", FreeNodeContents);
    Resolve(library, "mpv_get_property", GetProperty);
    Resolve(library, "mpv_get_property_string", GetPropertyString);
    Resolve(library, "mpv_set_property", SetProperty);
    Resolve(library, "mpv_set_property_string", SetPropertyString);
    Resolve(library, "mpv_free", Free);
    Resolve(library, "mpv_error_string", ErrorString);
    // Never closed: libmpv and the libraries it brings may leave exit handlers and thread
    // destructors behind that must not outlive their code.
    library.release();
}

// A first call that throws leaves the table unmade, so the next call loads again.
const MpvLibrary& Mpv() {
    static const MpvLibrary library;
    return library;
}

} // namespace platform
